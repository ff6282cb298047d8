#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/result.h"

namespace quillsum::notebook {

// Every tree that parse_line returns is at most this many nodes deep (a leaf
// alone is depth 1), so a recursive walk or free of it stays within that many
// levels. The parser's own descent (brackets, call arguments, prefix minus
// signs) is held to the same bound. Deeper code fails its line with
// UnexpectedToken naming the token that went past the bound.
inline constexpr std::size_t max_expr_depth = 256;

// A token's texts are slices of the code it was read from, which must
// outlive it; every token is trivially copied and dropped.
namespace token {
struct Number {
  DecimalNumber amount;
  friend bool operator==(const Number&, const Number&) = default;
};
// A number with a unit or currency text written against it, before or after.
struct NumberWithUnit {
  std::string_view unit;  // as written, not looked up
  DecimalNumber amount;
  friend bool operator==(const NumberWithUnit&, const NumberWithUnit&) = default;
};
struct Ident {
  std::string_view name;
  friend bool operator==(const Ident&, const Ident&) = default;
};
// clang-format off
struct Plus { friend bool operator==(Plus, Plus) = default; };
struct Minus { friend bool operator==(Minus, Minus) = default; };
struct Star { friend bool operator==(Star, Star) = default; };
struct Slash { friend bool operator==(Slash, Slash) = default; };
struct Percent { friend bool operator==(Percent, Percent) = default; };
struct Equals { friend bool operator==(Equals, Equals) = default; };
struct LeftParen { friend bool operator==(LeftParen, LeftParen) = default; };
struct RightParen { friend bool operator==(RightParen, RightParen) = default; };
struct End { friend bool operator==(End, End) = default; };
// clang-format on
}  // namespace token

using Token = std::variant<token::Number, token::NumberWithUnit, token::Ident, token::Plus,
                           token::Minus, token::Star, token::Slash, token::Percent, token::Equals,
                           token::LeftParen, token::RightParen, token::End>;

// Why a line does not parse. The lexer raises UnexpectedChar and InvalidNumber,
// the parser the other three.
namespace parse_error {
struct ExpectedExpression {
  friend bool operator==(ExpectedExpression, ExpectedExpression) = default;
};
// The token_text of the token found where it did not fit.
struct UnexpectedToken {
  std::string text;
  friend bool operator==(const UnexpectedToken&, const UnexpectedToken&) = default;
};
struct UnexpectedChar {
  char32_t character;
  friend bool operator==(UnexpectedChar, UnexpectedChar) = default;
};
struct InvalidNumber {
  std::string text;
  friend bool operator==(const InvalidNumber&, const InvalidNumber&) = default;
};
struct MissingCloseParen {
  friend bool operator==(MissingCloseParen, MissingCloseParen) = default;
};
}  // namespace parse_error

using ParseError = std::variant<parse_error::ExpectedExpression, parse_error::UnexpectedToken,
                                parse_error::UnexpectedChar, parse_error::InvalidNumber,
                                parse_error::MissingCloseParen>;

// "Expected an expression", "Missing )", or the payload's text alone.
std::string parse_error_display(const ParseError& error);

// "+", "(", "end of input", an identifier's text, or a number normalised and
// written by decimal_fmt with its unit text (if any) directly after it.
std::string token_text(const Token& token);

// Reads UTF-8 code one character at a time with one character of look-ahead.
// Malformed sequences read as U+FFFD.
class CharReader {
 public:
  explicit CharReader(std::string_view text) noexcept;

  // The next character, not taken; absent at the end.
  std::optional<char32_t> peek() const noexcept;
  // Takes the character that peek shows; nothing at the end.
  void take() noexcept;
  // Byte offset of the next character.
  std::size_t offset() const noexcept { return offset_; }
  std::string_view text() const noexcept { return text_; }

 private:
  void decode_next() noexcept;

  std::string_view text_;
  std::size_t offset_ = 0;
  std::size_t next_length_ = 0;
  char32_t next_ = 0;
};

using TokenizeResult = Result<std::vector<Token>, ParseError>;
using LexNumberResult = Result<Token, ParseError>;

// The tokens of the code in source order, ending with exactly one End; or
// UnexpectedChar / InvalidNumber for the first character or literal that
// makes no token.
TokenizeResult tokenize_line(std::string_view code);
// The same into the caller's list, which is emptied first; the failure, if any.
Result<void, ParseError> tokenize_line_into(std::string_view code, std::vector<Token>& tokens);

// The reader's next character is an ASCII digit, "." or ",". Gives Number or
// NumberWithUnit, or InvalidNumber; leaves the reader before the first
// character it did not take.
LexNumberResult lex_number(CharReader& reader);

enum class InfixOp : std::uint8_t {
  Add = 0,
  Subtract = 1,
  Multiply = 2,  // "*" or "of"
  Divide = 3,
  Modulo = 4,     // "mod"
  PercentOf = 5,  // "as" ["a"] "%" "of"
  Convert = 6,    // "in"; the rhs is always a Name
};

struct Expr;
class ExprPool;

// Frees a node where its room came from: back to the pool that gave it, or
// to the heap when it came from there.
struct ExprDeleter {
  ExprPool* pool = nullptr;

  constexpr ExprDeleter() noexcept = default;
  constexpr explicit ExprDeleter(ExprPool* from) noexcept : pool(from) {}
  // A tree built with std::make_unique is a heap tree.
  constexpr ExprDeleter(std::default_delete<Expr>) noexcept {}  // NOLINT: converts on purpose
  void operator()(Expr* node) const noexcept;
};

using ExprPtr = std::unique_ptr<Expr, ExprDeleter>;

// A tree's texts are slices of the code it was parsed from, which must
// outlive it, as the tokens' are.
namespace expr {
struct Number {
  DecimalNumber amount;
};
struct QuantityLiteral {
  std::string_view unit;  // as written; resolved when evaluated
  DecimalNumber amount;
};
// A variable, constant or running name, or the target unit after "in".
struct Name {
  std::string_view name;
};
struct Call {
  std::string_view name;
  ExprPtr arg;
};
struct Negate {
  ExprPtr operand;
};
// The postfix "%".
struct Percent {
  ExprPtr operand;
};
struct Infix {
  ExprPtr lhs;
  ExprPtr rhs;
  InfixOp op;
};
}  // namespace expr

// One node of an expression tree; every child has room of its own, owned
// by its parent. Brackets leave no node.
struct Expr {
  std::variant<expr::Number, expr::QuantityLiteral, expr::Name, expr::Call, expr::Negate,
               expr::Percent, expr::Infix>
      node;
};

// Room for the nodes of trees parsed one after another: the nodes of a tree
// that is freed wait here for the next parse, so that a run of many lines
// allocates only as many nodes as its largest line needs. It must outlive
// every tree built from it.
class ExprPool {
 public:
  ExprPool() = default;
  ExprPool(const ExprPool&) = delete;
  ExprPool& operator=(const ExprPool&) = delete;
  ~ExprPool();

  // Room for one node: a freed node's, or new room from the heap.
  void* take();
  // The room of a node already destroyed, kept for a later take.
  void give(void* room) noexcept;

 private:
  std::vector<void*> free_;
};

// What a caller parsing many lines keeps between them, so that the token
// list and the nodes are allocated once rather than once per line.
struct ParseBuffers {
  std::vector<Token> tokens;
  ExprPool nodes;
};

namespace statement {
struct Assignment {
  std::string_view name;
  Expr expr;
};
struct Expression {
  Expr expr;
};
}  // namespace statement

using Statement = std::variant<statement::Assignment, statement::Expression>;

using ParseLineResult = Result<Statement, ParseError>;

// Lexes the code (trimmed, not empty, as the notebook run passes it) and parses
// it by recursive descent: an assignment when it starts with a name and "=",
// else an expression. The first failure is the result; a lexer failure wins
// over any parse error.
ParseLineResult parse_line(std::string_view code);
// The same on the caller's buffers: the tokens are dropped before it returns,
// and the tree's nodes come from the buffers' pool, which must outlive it
// as the code must.
ParseLineResult parse_line(std::string_view code, ParseBuffers& buffers);

}  // namespace quillsum::notebook
