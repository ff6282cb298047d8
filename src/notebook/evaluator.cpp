#include "notebook/evaluator.h"

#include <vector>

#include "notebook/arithmetic.h"
#include "notebook/builtins.h"

namespace quillsum::notebook {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

constexpr DecimalNumber hundred = DecimalNumber::from_integer(100);

// The explicit stack of the walk: a node is met once to schedule its operands
// and once more, with its operands' values on the value stack, to combine them.
// One visit or combination of the walk: nothing, or the error that ends it.
using Step = Result<void, EvalError>;

class Walk {
 public:
  Walk(const Scope& scope, EvalStacks& stacks)
      : scope_(scope), tasks_(stacks.tasks), values_(stacks.values) {}

  EvalResult run(const Expr& root) {
    // A walk that failed leaves its stacks as they were at the failure.
    tasks_.clear();
    values_.clear();
    tasks_.push_back({&root, false});
    while (!tasks_.empty()) {
      // Field by field: a copy of the whole task would read its flag's word
      // back right after the byte was written, and wait for it.
      const Expr& expr = *tasks_.back().expr;
      const bool operands_done = tasks_.back().operands_done;
      tasks_.pop_back();
      QUILLSUM_TRY(operands_done ? combine(expr) : visit(expr));
    }
    return values_.back();
  }

 private:
  Step push(EvalResult result) {
    values_.push_back(QUILLSUM_TRY(std::move(result)));
    return {};
  }

  Value pop() {
    const Value value = values_.back();
    values_.pop_back();
    return value;
  }

  void schedule(const Expr& expr, const Expr& operand) {
    tasks_.push_back({&expr, true});
    tasks_.push_back({&operand, false});
  }

  // A leaf gives its value; any other node schedules itself after its operands.
  Step visit(const Expr& expr) {
    return std::visit(Overloaded{
                          [&](const expr::Number& number) -> Step {
                            values_.push_back(Value::number(number.amount));
                            return {};
                          },
                          [&](const expr::QuantityLiteral& literal) -> Step {
                            const std::optional<Unit> unit = parse_unit(literal.unit);
                            if (!unit) {
                              return eval_error::Invalid{std::string(literal.unit)};
                            }
                            values_.push_back(Value::quantity(literal.amount, *unit));
                            return {};
                          },
                          [&](const expr::Name& name) -> Step {
                            if (const Value* value = scope_.lookup(name.name)) {
                              values_.push_back(*value);
                              return {};
                            }
                            if (std::optional<Value> constant = builtin_constant(name.name)) {
                              values_.push_back(*constant);
                              return {};
                            }
                            return eval_error::UndefinedName{std::string(name.name)};
                          },
                          [&](const expr::Call& call) -> Step {
                            schedule(expr, *call.arg);
                            return {};
                          },
                          [&](const expr::Negate& negate) -> Step {
                            schedule(expr, *negate.operand);
                            return {};
                          },
                          [&](const expr::Percent& percent) -> Step {
                            schedule(expr, *percent.operand);
                            return {};
                          },
                          [&](const expr::Infix& infix) -> Step {
                            tasks_.push_back({&expr, true});
                            // "in" never evaluates its target; otherwise lhs is on top, so it runs
                            // first.
                            if (infix.op != InfixOp::Convert) {
                              tasks_.push_back({infix.rhs.get(), false});
                            }
                            tasks_.push_back({infix.lhs.get(), false});
                            return {};
                          },
                      },
                      expr.node);
  }

  Step combine(const Expr& expr) {
    return std::visit(Overloaded{
                          [&](const expr::Call& call) -> Step {
                            return push(apply_builtin_function(call.name, pop()));
                          },
                          [&](const expr::Negate&) -> Step {
                            Value& value = values_.back();
                            value.amount = decimal_negate(value.amount);
                            return {};
                          },
                          [&](const expr::Percent&) -> Step {
                            const DecimalNumber fraction = QUILLSUM_TRY(decimal_try_div(pop().amount, hundred));
                            values_.push_back(Value::percent(fraction));
                            return {};
                          },
                          [&](const expr::Infix& infix) -> Step {
                            return infix.op == InfixOp::Convert ? convert(infix)
                                                                : operate(infix.op);
                          },
                          // leaves are complete when first met and never scheduled again
                          [&](const auto&) -> Step { return {}; },
                      },
                      expr.node);
  }

  // The target is tested before the kind of the value converted.
  Step convert(const expr::Infix& infix) {
    const Value value = pop();
    const auto* target = std::get_if<expr::Name>(&infix.rhs->node);
    if (target == nullptr) {
      return eval_error::Invalid{"conversion target"};
    }
    const std::optional<Unit> unit = parse_unit(target->name);
    if (!unit) {
      return eval_error::Invalid{std::string(target->name)};
    }
    return push(convert_value(value, *unit));
  }

  Step operate(InfixOp op) {
    const Value right = pop();
    const Value left = pop();
    const bool divides = op == InfixOp::Divide || op == InfixOp::Modulo || op == InfixOp::PercentOf;
    // A zero divisor wins over every unit rule.
    if (divides && right.amount.is_zero()) {
      return eval_error::DivisionByZero{};
    }
    switch (op) {
      case InfixOp::Add:
        return push(add_values(left, right));
      case InfixOp::Subtract:
        return push(subtract_values(left, right));
      case InfixOp::Multiply:
        return push(multiply_values(left, right));
      case InfixOp::Divide:
        return push(divide_values(left, right));
      case InfixOp::Modulo:
        return push(modulo_values(left, right));
      case InfixOp::PercentOf:
        return push(percent_of_values(left, right));
      case InfixOp::Convert:
        break;  // combine hands "in" to convert, which never evaluates a right operand
    }
    return eval_error::Invalid{"operator"};
  }

  const Scope& scope_;
  std::vector<EvalStacks::Task>& tasks_;
  std::vector<Value>& values_;
};

}  // namespace

EvalResult evaluate_expr(const Expr& expr, const Scope& scope) {
  EvalStacks stacks;
  return evaluate_expr(expr, scope, stacks);
}

EvalResult evaluate_expr(const Expr& expr, const Scope& scope, EvalStacks& stacks) {
  return Walk{scope, stacks}.run(expr);
}

}  // namespace quillsum::notebook
