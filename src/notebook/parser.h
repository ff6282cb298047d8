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
#include "notebook/lexer.h"
#include "notebook/parse_error.h"
#include "notebook/result.h"

namespace quillsum::notebook {

// Every tree that parse_line returns is at most this many nodes deep (a leaf
// alone is depth 1), so a recursive walk or free of it stays within that many
// levels. The parser's own descent (brackets, call arguments, prefix minus
// signs) is held to the same bound. Deeper code fails its line with
// UnexpectedToken naming the token that went past the bound.
inline constexpr std::size_t max_expr_depth = 256;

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
