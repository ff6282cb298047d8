/*
 * Parses single lines, evaluates them and checks the outcome as text. evaluate_line parses the
 * code, takes the expression out of an assignment or expression statement, evaluates it against a
 * MapScope, and renders the result with describe: the kind, the amount with its scale, and the
 * unit, or the error's variant and display text. The parameterised suites cover zero divisors,
 * names, units, signs, built-in functions, error order and overflow. The remaining tests check
 * that the scope shadows the constants, that lookup is exact, that the tree and scope are left
 * unchanged, the parser's depth bound, very deep hand-built trees, error texts and the constant
 * table.
 */
#include "notebook/evaluator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "eval_test_support.h"
#include "notebook/builtins.h"
#include "notebook/parser.h"

namespace quillsum::notebook {
namespace {

using testing::dec;
using testing::describe;
using testing::num;
using testing::pct;
using testing::qty;

// A Scope backed by an ordered map. lookup returns a pointer into the map, which stays valid while
// the scope lives, or nullptr for an absent name; the evaluator reports that as UndefinedName.
class MapScope final : public Scope {
 public:
  MapScope() = default;
  // Built like a map insert, so if a name is listed twice the first entry wins.
  MapScope(std::initializer_list<std::pair<const std::string, Value>> entries) : values_(entries) {}

  // Finds a string_view key without building a std::string, which the transparent comparator on
  // values_ allows. Matching is exact and case-sensitive.
  const Value* lookup(std::string_view name) const noexcept override {
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
  }

 private:
  // std::less<> is what lets find take a string_view.
  std::map<std::string, Value, std::less<>> values_;
};

// A parsed line is either an assignment or a bare expression here; any other statement kind makes
// std::get throw std::bad_variant_access.
const Expr& expression_of(const Statement& statement) {
  if (const auto* assignment = std::get_if<statement::Assignment>(&statement)) {
    return assignment->expr;
  }
  return std::get<statement::Expression>(statement).expr;
}

// The line's code parsed and evaluated; a parse failure shows as "parse: <text>".
std::string evaluate_line(std::string_view code, const Scope& scope) {
  // On a parse failure the text starts with "parse: ", and DeepestParsedTrees uses that prefix to
  // tell that a line one level too deep was rejected.
  const ParseLineResult parsed = parse_line(code);
  if (!parsed) {
    return "parse: " + parse_error_display(parsed.error());
  }
  return describe(evaluate_expr(expression_of(*parsed), scope));
}

// One parameterised case: the line's code and its expected describe text, both string literals.
struct LineCase {
  const char* code;
  const char* expected;
};

// Lets gtest print the code when a case fails, instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const LineCase& c) {
  return out << c.code;
}

class EvaluateLine : public ::testing::TestWithParam<LineCase> {};

// With an empty scope, any name that is not a built-in constant ends as UndefinedName.
TEST_P(EvaluateLine, WithNoVariables) {
  const MapScope empty;
  EXPECT_EQ(evaluate_line(GetParam().code, empty), GetParam().expected);
}

// A zero divisor is caught whatever its scale, sign or kind: "-0.00", "0%" and "0kg" all count. A
// zero dividend such as "0/5" is fine.
INSTANTIATE_TEST_SUITE_P(
    ZeroDivisor, EvaluateLine,
    ::testing::Values(LineCase{"1/0", "DivisionByZero Division by 0"},
                      LineCase{"5 mod 0", "DivisionByZero Division by 0"},
                      LineCase{"5 as % of 0", "DivisionByZero Division by 0"},
                      LineCase{"5kg / 0kg", "DivisionByZero Division by 0"},
                      LineCase{"5 / 0%", "DivisionByZero Division by 0"},
                      LineCase{"1/(2-2)", "DivisionByZero Division by 0"},
                      LineCase{"1 / -0.00", "DivisionByZero Division by 0"},
                      // the zero test comes before the unit rules that would fail otherwise
                      LineCase{"5kg / $0", "DivisionByZero Division by 0"},
                      LineCase{"5kg as % of 0m", "DivisionByZero Division by 0"},
                      LineCase{"0/5", "N 0"}));

// Names are case-sensitive. A function name used as a variable is undefined, and a constant called
// like a function is UndefinedFunction. In "foo(x)" the argument's undefined name is reported
// before the unknown function.
INSTANTIATE_TEST_SUITE_P(
    Names, EvaluateLine,
    ::testing::Values(
        LineCase{"x + 1", "UndefinedName x"}, LineCase{"foo(2)", "UndefinedFunction foo"},
        LineCase{"foo(x)", "UndefinedName x"}, LineCase{"Round(2.5)", "UndefinedFunction Round"},
        LineCase{"sqrt(-4)", "InvalidArgument sqrt"}, LineCase{"sqrt(0)", "N 0"},
        LineCase{"pi", "N 3.1415926535897932384626433833"},
        LineCase{"e", "N 2.7182818284590452353602874714"}, LineCase{"PI", "UndefinedName PI"},
        LineCase{"E", "UndefinedName E"}, LineCase{"sqrt", "UndefinedName sqrt"},
        LineCase{"pi(2)", "UndefinedFunction pi"}, LineCase{"prev", "UndefinedName prev"}));

// Unit names are case-sensitive ("kG" and "kgs" are Invalid), and a currency sign may come before
// or after the amount ("12€ + €3").
INSTANTIATE_TEST_SUITE_P(
    UnitsAndConversions, EvaluateLine,
    ::testing::Values(LineCase{"5kgs", "Invalid Invalid: kgs"},
                      LineCase{"5kg in lbs", "Invalid Invalid: lbs"},
                      LineCase{"5 in kg", "Invalid Invalid: source must be a quantity"},
                      // the target is tested before the kind of the value
                      LineCase{"5 in lbs", "Invalid Invalid: lbs"},
                      LineCase{"5kG", "Invalid Invalid: kG"},
                      // back and forth through the base, the pound quotient rounded at 28 digits
                      LineCase{"5kg in lb in kg", "Q 4.9999999999999999999999999999 kg"},
                      LineCase{"2 * 5kg in lb", "Q 22.046226218487758072297380135 lb"},
                      LineCase{"1 + 5kg in g", "N 5001"}, LineCase{"$5 + 5€", "UnitMismatch $ ≠ €"},
                      LineCase{"2kg * 3kg", "UnsupportedSquare kg² not supported"},
                      LineCase{"12€ + €3", "Q 15 €"}));

// "-0" keeps its sign flag, while "(-0)%" shows as P 0. "50%%" applies percent twice: 50 → 0.5 →
// 0.005. "5kg%" drops the unit. "100 + 10%" adds ten percent of 100 and keeps one decimal place.
INSTANTIATE_TEST_SUITE_P(SignsAndPercentages, EvaluateLine,
                         ::testing::Values(LineCase{"-5%", "P -0.05"},
                                           LineCase{"-(5kg)", "Q -5 kg"}, LineCase{"-0", "N -0"},
                                           LineCase{"--3", "N 3"}, LineCase{"5kg%", "P 0.05"},
                                           LineCase{"50%%", "P 0.005"}, LineCase{"(-0)%", "P 0"},
                                           LineCase{"10% of 50", "N 5.0"},
                                           LineCase{"100 + 10%", "N 110.0"},
                                           LineCase{"10 as a % of 50", "P 0.2"}));

// abs keeps kind, unit and scale, and abs(-0) keeps the sign flag. round takes halves away from
// zero (2.5 → 3, -2.5 → -3). For percentages the rounding applies to the percent figure: 12.5%
// rounds to 13%, that is P 0.13. ceil(2.000) drops the scale. Some square roots are not exact:
// sqrt(0.04) gives 0.2000000000000000111022302462, not 0.2.
INSTANTIATE_TEST_SUITE_P(
    BuiltinFunctions, EvaluateLine,
    ::testing::Values(LineCase{"abs(-3kg)", "Q 3 kg"}, LineCase{"abs(-0)", "N -0"},
                      LineCase{"abs(-5%)", "P 0.05"}, LineCase{"abs(2.50)", "N 2.50"},
                      LineCase{"ceil(-0.5)", "N 0"}, LineCase{"floor(0.5)", "N 0"},
                      LineCase{"round(0.5%)", "P 0.01"}, LineCase{"round(0.4%)", "P 0"},
                      LineCase{"round(2.5kg)", "Q 3 kg"}, LineCase{"round(2.5)", "N 3"},
                      LineCase{"round(-2.5)", "N -3"}, LineCase{"round(2.49)", "N 2"},
                      LineCase{"floor(-2.5)", "N -3"}, LineCase{"ceil(-2.5)", "N -2"},
                      LineCase{"ceil(2.1)", "N 3"}, LineCase{"ceil(2.000)", "N 2"},
                      LineCase{"ceil(7)", "N 7"}, LineCase{"round(12.5%)", "P 0.13"},
                      LineCase{"floor(12.5%)", "P 0.12"}, LineCase{"ceil(12.1%)", "P 0.13"},
                      LineCase{"sqrt(25%)", "P 0.5"}, LineCase{"sqrt(9kg)", "Q 3 kg"},
                      LineCase{"sqrt(16)", "N 4"}, LineCase{"sqrt(0.25)", "N 0.5"},
                      LineCase{"sqrt(2)", "N 1.4142135623730951454746218583"},
                      LineCase{"sqrt(0.04)", "N 0.2000000000000000111022302462"},
                      LineCase{"sqrt(-0.01%)", "InvalidArgument sqrt"},
                      LineCase{"sqrt (16)", "N 4"}));

// The first failure in the walk's order is the line's error.
INSTANTIATE_TEST_SUITE_P(ErrorOrder, EvaluateLine,
                         ::testing::Values(LineCase{"x + y", "UndefinedName x"},
                                           LineCase{"1/0 + x", "DivisionByZero Division by 0"},
                                           LineCase{"x + 1/0", "UndefinedName x"},
                                           LineCase{"foo(1/0)", "DivisionByZero Division by 0"},
                                           LineCase{"(1/0) in lbs", "DivisionByZero Division by 0"},
                                           LineCase{"x in lbs", "UndefinedName x"},
                                           LineCase{"5kgs in lbs", "Invalid Invalid: kgs"},
                                           LineCase{"5 / x", "UndefinedName x"},
                                           LineCase{"5kg / 0g + $1",
                                                    "DivisionByZero Division by 0"},
                                           LineCase{"(5kg + 1m) * (1/0)", "UnitMismatch kg ≠ m"}));

// An overflow fails the line with an error of its own.
INSTANTIATE_TEST_SUITE_P(
    Overflow, EvaluateLine,
    ::testing::Values(
        LineCase{"79228162514264337593543950335 + 1", "Overflow Overflow"},
        LineCase{"79228162514264337593543950335 * 10", "Overflow Overflow"},
        LineCase{"79228162514264337593543950335 mod 0.5", "Overflow Overflow"},
        LineCase{"79228162514264337593543950335kg in g", "Overflow Overflow"},
        LineCase{"79228162514264337593543950335lb + 1kg", "Overflow Overflow"},
        LineCase{"round(79228162514264337593543950335 as % of 1)", "Overflow Overflow"},
        LineCase{"ceil(79228162514264337593543950335 as % of 10)", "Overflow Overflow"},
        LineCase{"round(79228162514264337593543950335 as % of 100)",
                 "P 792281625142643375935439503.35"}));

// "pi" in the scope hides the constant, while "e" still resolves to it. "prev" is an ordinary
// variable here. 2 kg + 500 g gives 2.5 kg, in the left operand's unit.
TEST(EvaluateExpr, ScopeComesBeforeTheConstants) {
  const MapScope scope{{"pi", num("3")}, {"prev", qty("2", units::kilogram)}};
  EXPECT_EQ(evaluate_line("pi * 2", scope), "N 6");
  EXPECT_EQ(evaluate_line("e", scope), "N 2.7182818284590452353602874714");
  EXPECT_EQ(evaluate_line("prev + 500g", scope), "Q 2.5 kg");
}

// 12.50 plus 20% is 12.50 × 1.2 = 15.000: scale 2 from 12.50 plus scale 1 from 1.2 gives three
// places.
TEST(EvaluateExpr, NamesAreLookedUpExactly) {
  const MapScope scope{{"price", num("12.50")}, {"Tax", pct("0.2")}};
  EXPECT_EQ(evaluate_line("price + Tax", scope), "N 15.000");
  EXPECT_EQ(evaluate_line("Price", scope), "UndefinedName Price");
  EXPECT_EQ(evaluate_line("tax", scope), "UndefinedName tax");
  // a variable followed by a bracket is a call, and no function of that name exists
  EXPECT_EQ(evaluate_line("price(3)", scope), "UndefinedFunction price");
}

TEST(EvaluateExpr, ConversionTargetThatIsNoName) {
  // The parser never builds this tree; the evaluator still answers for it.
  Expr tree{expr::Infix{std::make_unique<Expr>(Expr{expr::QuantityLiteral{"kg", dec("5")}}),
                        std::make_unique<Expr>(Expr{expr::Number{dec("3")}}), InfixOp::Convert}};
  // A Convert node whose right side is a number rather than a unit name fails with Invalid
  // "conversion target" instead of crashing.
  EXPECT_EQ(describe(evaluate_expr(tree, MapScope{})), "Invalid Invalid: conversion target");
}

// With x = 2, "x * 3 + -x" gives 6 + -2 = 4. Evaluating twice gives the same result and x still
// reads 2, so evaluation changes neither the tree nor the scope.
TEST(EvaluateExpr, LeavesTheTreeAndScopeAsTheyWere) {
  const MapScope scope{{"x", num("2")}};
  const ParseLineResult parsed = parse_line("x * 3 + -x");
  ASSERT_TRUE(parsed.ok());
  const Expr& tree = expression_of(*parsed);
  EXPECT_EQ(describe(evaluate_expr(tree, scope)), "N 4");
  EXPECT_EQ(describe(evaluate_expr(tree, scope)), "N 4");
  EXPECT_EQ(evaluate_line("x", scope), "N 2");
}

// Frees a tree without recursion, for trees deeper than the parser builds.
void dismantle(ExprPtr root) {
  // Each popped node gives its children to the stack before it is destroyed. The node therefore
  // dies holding only empty pointers, and freeing the tree costs no nesting of unique_ptr
  // destructors.
  std::vector<ExprPtr> pending;
  pending.push_back(std::move(root));
  while (!pending.empty()) {
    ExprPtr node = std::move(pending.back());
    pending.pop_back();
    std::visit(
        [&](auto& n) {
          using N = std::decay_t<decltype(n)>;
          // Leaf nodes have no branch and push nothing.
          if constexpr (std::is_same_v<N, expr::Call>) {
            pending.push_back(std::move(n.arg));
          } else if constexpr (std::is_same_v<N, expr::Negate> ||
                               std::is_same_v<N, expr::Percent>) {
            pending.push_back(std::move(n.operand));
          } else if constexpr (std::is_same_v<N, expr::Infix>) {
            pending.push_back(std::move(n.lhs));
            pending.push_back(std::move(n.rhs));
          }
        },
        node->node);
    // Drops any null child pointers so that the next pop never reaches node->node through a null
    // pointer.
    std::erase(pending, nullptr);
  }
}

// Lines at the parser's depth bound: each shape is max_expr_depth levels deep,
// and one level more no longer parses.
TEST(EvaluateExpr, DeepestParsedTrees) {
  // Each shape below builds exactly n levels, so shape(depth) must parse and shape(depth + 1) must
  // not.
  const std::size_t depth = max_expr_depth;
  // n-1 minus signs on a literal make n levels; an even number of minus signs leaves 1.
  const auto negations = [](std::size_t n) { return std::string(n - 1, '-') + "1"; };
  // brackets leave no node but count against the same bound
  const auto brackets = [](std::size_t n) {
    // n bracket pairs add no nodes, but each counts as one level.
    return std::string(n, '(') + "2" + std::string(n, ')');
  };
  // A literal followed by n-1 percent signs; at this depth the expected result is P 0.
  const auto percents = [](std::size_t n) { return "1" + std::string(n - 1, '%'); };
  // n-1 additions of 1 give the value n, which is the expected "N depth".
  const auto sums = [](std::size_t n) {
    std::string code = "1";
    for (std::size_t i = 1; i < n; ++i) {
      code += "+1";
    }
    return code;
  };
  // n-2 calls wrapped around "-3" (a negation over a literal, two levels) make n levels; abs gives
  // 3.
  const auto calls = [](std::size_t n) {
    std::string code;
    for (std::size_t i = 2; i < n; ++i) {
      code += "abs(";
    }
    return code + "-3" + std::string(n - 2, ')');
  };
  const MapScope empty;
  // The unary + turns each captureless lambda into a plain function pointer so they share one
  // element type.
  const std::vector<std::pair<std::string (*)(std::size_t), std::string>> shapes{
      {+negations, (depth - 1) % 2 == 0 ? "N 1" : "N -1"},
      {+brackets, "N 2"},
      {+percents, "P 0"},
      {+sums, "N " + std::to_string(depth)},
      {+calls, "N 3"},
  };
  for (const auto& [shape, expected] : shapes) {
    const std::string code = shape(depth);
    // Failure messages show only the first 40 characters, because the lines are very long.
    EXPECT_EQ(evaluate_line(code, empty), expected) << code.substr(0, 40);
    EXPECT_TRUE(evaluate_line(shape(depth + 1), empty).starts_with("parse: "))
        << code.substr(0, 40);
  }
}

// An even number of negations (200000) leaves 7. Adding 0.5 200000 times gives 100000.0, keeping
// one decimal place.
TEST(EvaluateExpr, TreesFarDeeperThanTheParserBuildsNeedNoCallStack) {
  constexpr int depth = 200000;
  ExprPtr chain = std::make_unique<Expr>(Expr{expr::Number{dec("7")}});
  for (int i = 0; i < depth; ++i) {
    chain = std::make_unique<Expr>(Expr{expr::Negate{std::move(chain)}});
  }
  EXPECT_EQ(describe(evaluate_expr(*chain, MapScope{})), "N 7");
  ExprPtr sum = std::make_unique<Expr>(Expr{expr::Number{dec("0")}});
  for (int i = 0; i < depth; ++i) {
    sum = std::make_unique<Expr>(Expr{expr::Infix{
        std::move(sum), std::make_unique<Expr>(Expr{expr::Number{dec("0.5")}}), InfixOp::Add}});
  }
  EXPECT_EQ(describe(evaluate_expr(*sum, MapScope{})), "N 100000.0");
  // Freed with dismantle, because the default unique_ptr destruction would nest one destructor
  // call per level.
  dismantle(std::move(chain));
  dismantle(std::move(sum));
}

// Only Invalid adds the "Invalid: " prefix. Name-carrying errors show the bare name, UnitMismatch
// joins the two unit names with a not-equal sign, and UnsupportedSquare writes the unit with a
// squared mark.
TEST(EvalErrorDisplay, Texts) {
  using namespace units;
  const std::vector<std::pair<EvalError, std::string>> cases{
      {eval_error::UndefinedName{"total"}, "total"},
      {eval_error::DivisionByZero{}, "Division by 0"},
      {eval_error::UndefinedFunction{"foo"}, "foo"},
      {eval_error::InvalidArgument{"sqrt"}, "sqrt"},
      {eval_error::UnitMismatch{kilogram, pound}, "kg \xe2\x89\xa0 lb"},
      {eval_error::UnitMismatch{euro, yen}, "\xe2\x82\xac \xe2\x89\xa0 \xc2\xa5"},
      {eval_error::Invalid{"kgs"}, "Invalid: kgs"},
      {eval_error::UnsupportedSquare{kilogram}, "kg\xc2\xb2 not supported"},
      {eval_error::UnsupportedSquare{dollar}, "$\xc2\xb2 not supported"},
      {eval_error::Overflow{}, "Overflow"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(eval_error_display(error), text);
  }
}

// Lookup is exact: other cases, an empty name and a trailing space all give an empty optional.
TEST(BuiltinConstant, OnlyLowerCasePiAndE) {
  EXPECT_EQ(builtin_constant("pi"), num("3.1415926535897932384626433833"));
  EXPECT_EQ(builtin_constant("e"), num("2.7182818284590452353602874714"));
  for (const char* name : {"PI", "Pi", "E", "tau", "", "pi "}) {
    EXPECT_FALSE(builtin_constant(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace quillsum::notebook
