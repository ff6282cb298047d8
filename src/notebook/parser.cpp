#include "notebook/parser.h"

#include <algorithm>
#include <utility>

#include "notebook/unicode.h"

namespace quillsum::notebook {

namespace {

// A subtree and its depth in nodes; a null tree means the parse failed and
// the parser's error says why. Kept small: it lives in every frame of the
// descent, whose depth is the nesting of the code.
struct Parsed {
  ExprPtr expr;
  std::size_t depth = 0;

  explicit operator bool() const noexcept { return expr != nullptr; }
};

struct ParserState {
  std::vector<Token>& tokens;
  // Where the nodes' room comes from; the heap when null.
  ExprPool* pool = nullptr;
  std::size_t index = 0;
  // Descents in progress into a bracket, a call's argument or a prefix minus.
  std::size_t nesting = 0;
  ParseError error{};
};

const Token& current_token(const ParserState& state) noexcept {
  return state.tokens[state.index];
}

// Moves past the current token unless it is End, the last one.
void advance_token(ParserState& state) noexcept {
  if (!std::holds_alternative<token::End>(current_token(state))) {
    ++state.index;
  }
}

template <typename Kind>
bool eat_token(ParserState& state) noexcept {
  if (!std::holds_alternative<Kind>(current_token(state))) {
    return false;
  }
  advance_token(state);
  return true;
}

bool eat_keyword(ParserState& state, std::string_view keyword) noexcept {
  const auto* ident = std::get_if<token::Ident>(&current_token(state));
  if (ident == nullptr || ident->name != keyword) {
    return false;
  }
  advance_token(state);
  return true;
}

// The failure paths stay out of line so that their temporaries do not
// enlarge the frames of the descent.
[[gnu::noinline]] Parsed fail(ParserState& state, ParseError error) {
  state.error = std::move(error);
  return {};
}

[[gnu::noinline]] Parsed fail_at_current(ParserState& state) {
  return fail(state, parse_error::UnexpectedToken{token_text(current_token(state))});
}

[[gnu::noinline]] Parsed fail_too_deep(ParserState& state, std::string_view written) {
  return fail(state, parse_error::UnexpectedToken{std::string(written)});
}

template <typename Node, typename... Parts>
ExprPtr make_expr(ExprPool* pool, Parts&&... parts) {
  if (pool == nullptr) {
    return ExprPtr(new Expr{Node{std::forward<Parts>(parts)...}});
  }
  void* room = pool->take();
  try {
    return ExprPtr(new (room) Expr{Node{std::forward<Parts>(parts)...}}, ExprDeleter(pool));
  } catch (...) {
    pool->give(room);
    throw;
  }
}

// Puts a node of kind Node over `node`, in place; `written` is the operator
// that makes it, named when the tree would grow deeper than the bound. The
// helpers work in place so that the descent's frames hold no temporaries.
template <typename Node>
[[gnu::noinline]] bool wrap(ParserState& state, Parsed& node, std::string_view written) {
  if (node.depth >= max_expr_depth) {
    node = fail_too_deep(state, written);
    return false;
  }
  node.expr = make_expr<Node>(state.pool, std::move(node.expr));
  ++node.depth;
  return true;
}

// left := Infix (left, right, op), or the failure when it would be too deep.
[[gnu::noinline]] void combine(ParserState& state, Parsed& left, Parsed& right, InfixOp op,
                               std::string_view written) {
  const std::size_t depth = 1 + std::max(left.depth, right.depth);
  if (depth > max_expr_depth) {
    left = fail_too_deep(state, written);
    return;
  }
  left.expr = make_expr<expr::Infix>(state.pool, std::move(left.expr), std::move(right.expr), op);
  left.depth = depth;
}

// Every recursive descent passes here, so deep nesting fails the line instead
// of the stack; the token that would go one level too deep is named.
bool enter_nesting(ParserState& state) noexcept {
  if (state.nesting >= max_expr_depth) {
    return false;
  }
  ++state.nesting;
  return true;
}

Parsed parse_expression(ParserState& state);
Parsed parse_unary(ParserState& state);

// After "(": the expression and its ")".
Parsed parse_bracketed(ParserState& state) {
  if (!enter_nesting(state)) {
    return fail_at_current(state);
  }
  advance_token(state);
  Parsed inner = parse_expression(state);
  --state.nesting;
  if (inner && !eat_token<token::RightParen>(state)) {
    return fail(state, parse_error::MissingCloseParen{});
  }
  return inner;
}

Parsed parse_negate(ParserState& state) {
  if (!enter_nesting(state)) {
    return fail_at_current(state);
  }
  advance_token(state);
  // The operand's own parse takes any "%" after it.
  Parsed operand = parse_unary(state);
  --state.nesting;
  if (operand) {
    wrap<expr::Negate>(state, operand, "-");
  }
  return operand;
}

[[gnu::noinline]] Parsed parse_primary(ParserState& state) {
  Token& token = state.tokens[state.index];
  if (auto* number = std::get_if<token::Number>(&token)) {
    advance_token(state);
    return {make_expr<expr::Number>(state.pool, number->amount), 1};
  }
  if (auto* quantity = std::get_if<token::NumberWithUnit>(&token)) {
    advance_token(state);
    return {make_expr<expr::QuantityLiteral>(state.pool, quantity->unit, quantity->amount), 1};
  }
  if (auto* ident = std::get_if<token::Ident>(&token)) {
    advance_token(state);
    if (!std::holds_alternative<token::LeftParen>(current_token(state))) {
      return {make_expr<expr::Name>(state.pool, ident->name), 1};
    }
    Parsed arg = parse_bracketed(state);
    if (!arg) {
      return arg;
    }
    if (arg.depth >= max_expr_depth) {
      return fail_too_deep(state, "(");
    }
    return {make_expr<expr::Call>(state.pool, ident->name, std::move(arg.expr)), arg.depth + 1};
  }
  if (std::holds_alternative<token::LeftParen>(token)) {
    return parse_bracketed(state);
  }
  if (std::holds_alternative<token::End>(token)) {
    return fail(state, parse_error::ExpectedExpression{});
  }
  return fail_at_current(state);
}

Parsed parse_unary(ParserState& state) {
  if (std::holds_alternative<token::Minus>(current_token(state))) {
    return parse_negate(state);
  }
  Parsed node = parse_primary(state);
  while (node && eat_token<token::Percent>(state)) {
    wrap<expr::Percent>(state, node, "%");
  }
  return node;
}

// After "in": the target unit's name, which must follow.
[[gnu::noinline]] void parse_conversion(ParserState& state, Parsed& left) {
  auto* target = std::get_if<token::Ident>(&state.tokens[state.index]);
  if (target == nullptr) {
    left = fail_at_current(state);
    return;
  }
  Parsed unit{make_expr<expr::Name>(state.pool, target->name), 1};
  advance_token(state);
  combine(state, left, unit, InfixOp::Convert, "in");
}

// An infix operator as the current token spells it.
struct Operator {
  InfixOp op;
  std::string_view written;
};

// "*", "/", "mod", "of" or "in" (as Convert), looked at once per operand.
std::optional<Operator> term_operator(const Token& token) noexcept {
  if (std::holds_alternative<token::Star>(token)) {
    return Operator{InfixOp::Multiply, "*"};
  }
  if (std::holds_alternative<token::Slash>(token)) {
    return Operator{InfixOp::Divide, "/"};
  }
  const auto* ident = std::get_if<token::Ident>(&token);
  if (ident == nullptr) {
    return std::nullopt;
  }
  for (const Operator keyword :
       {Operator{InfixOp::Modulo, "mod"}, Operator{InfixOp::Multiply, "of"},
        Operator{InfixOp::Convert, "in"}}) {
    if (ident->name == keyword.written) {
      return keyword;
    }
  }
  return std::nullopt;
}

Parsed parse_term(ParserState& state) {
  Parsed left = parse_unary(state);
  while (left) {
    const std::optional<Operator> found = term_operator(current_token(state));
    if (!found) {
      return left;
    }
    advance_token(state);
    if (found->op == InfixOp::Convert) {
      parse_conversion(state, left);
      continue;
    }
    Parsed right = parse_unary(state);
    if (!right) {
      return right;
    }
    combine(state, left, right, found->op, found->written);
  }
  return left;
}

Parsed parse_expression(ParserState& state) {
  Parsed left = parse_term(state);
  while (left) {
    const Token& token = current_token(state);
    Operator found{};
    if (std::holds_alternative<token::Plus>(token)) {
      found = {InfixOp::Add, "+"};
      advance_token(state);
    } else if (std::holds_alternative<token::Minus>(token)) {
      found = {InfixOp::Subtract, "-"};
      advance_token(state);
    } else if (eat_keyword(state, "as")) {
      eat_keyword(state, "a");  // the "a" may be left out
      if (!eat_token<token::Percent>(state) || !eat_keyword(state, "of")) {
        return fail_at_current(state);
      }
      found = {InfixOp::PercentOf, "as"};
    } else {
      return left;
    }
    Parsed right = parse_term(state);
    if (!right) {
      return right;
    }
    combine(state, left, right, found.op, found.written);
  }
  return left;
}

// parse_line on the tokens of the line, which end with End.
ParseLineResult parse_tokens(std::vector<Token>& tokens, ExprPool* pool) {
  ParserState state{tokens, pool};

  const token::Ident* assigned = nullptr;
  if (tokens.size() > 1 && std::holds_alternative<token::Equals>(tokens[1])) {
    assigned = std::get_if<token::Ident>(&tokens[0]);
    if (assigned != nullptr) {
      state.index = 2;
    }
  }

  Parsed parsed = parse_expression(state);
  if (!parsed) {
    return std::move(state.error);
  }
  if (!std::holds_alternative<token::End>(current_token(state))) {
    return parse_error::UnexpectedToken{token_text(current_token(state))};
  }
  // Built in the result's own room, with no statement moved on the way.
  if (assigned != nullptr) {
    return statement::Assignment{assigned->name, std::move(*parsed.expr)};
  }
  return statement::Expression{std::move(*parsed.expr)};
}

// Lexes into `tokens`, parses with nodes from `pool`, and drops the tokens.
ParseLineResult parse_code(std::string_view code, std::vector<Token>& tokens, ExprPool* pool) {
  QUILLSUM_TRY(tokenize_line_into(code, tokens));
  ParseLineResult result = parse_tokens(tokens, pool);
  tokens.clear();
  return result;
}

}  // namespace

void ExprDeleter::operator()(Expr* node) const noexcept {
  if (pool == nullptr) {
    delete node;
    return;
  }
  node->~Expr();
  pool->give(node);
}

ExprPool::~ExprPool() {
  for (void* room : free_) {
    ::operator delete(room);
  }
}

void* ExprPool::take() {
  if (free_.empty()) {
    return ::operator new(sizeof(Expr));
  }
  void* room = free_.back();
  free_.pop_back();
  return room;
}

void ExprPool::give(void* room) noexcept {
  try {
    free_.push_back(room);
  } catch (...) {
    // No memory to remember it by: the room goes back to the heap instead.
    ::operator delete(room);
  }
}

ParseLineResult parse_line(std::string_view code) {
  std::vector<Token> tokens;
  return parse_code(code, tokens, nullptr);
}

ParseLineResult parse_line(std::string_view code, ParseBuffers& buffers) {
  return parse_code(code, buffers.tokens, &buffers.nodes);
}

}  // namespace quillsum::notebook
