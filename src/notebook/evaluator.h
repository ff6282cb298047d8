#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/eval_error.h"
#include "notebook/parser.h"
#include "notebook/result.h"
#include "notebook/value.h"

namespace quillsum::notebook {

// The names a line can see. The notebook run implements it as its variables
// with the running names laid over them, without copying the map.
class Scope {
 public:
  virtual ~Scope() = default;
  // The value named exactly (case-sensitive, byte for byte), or null. The
  // pointer stays valid for the whole evaluate_expr call.
  virtual const Value* lookup(std::string_view name) const noexcept = 0;
};

// The working stacks of a walk: the nodes still to visit or to combine, and
// the values of the operands done so far. Only evaluate_expr reads them; a
// caller that evaluates many lines keeps one and passes it to every call, so
// that the stacks grow once rather than once per line.
struct EvalStacks {
  struct Task {
    const Expr* expr;
    bool operands_done;
  };
  std::vector<Task> tasks;
  std::vector<Value> values;
};

// The value of the tree under the scope: operands left before right, the
// first error is the result. Neither the tree nor the scope is changed. The
// walk keeps its own stack, so no tree is too deep for it.
EvalResult evaluate_expr(const Expr& expr, const Scope& scope);
// The same, on the caller's stacks; whatever they held is dropped first.
EvalResult evaluate_expr(const Expr& expr, const Scope& scope, EvalStacks& stacks);

}  // namespace quillsum::notebook
