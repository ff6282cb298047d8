/*
 * Tests parse_line against tables of code, each row holding the expected printed statement or the
 * first error, grouped as statements, precedence, calls and failures. Trees print in prefix form,
 * e.g. "(+ 1 (* 2 3))". One test parses every row again through a single ParseBuffers while
 * holding some results, and checks that the held trees survive. Others check error display texts,
 * that literals keep unit and scale, and that nesting is bounded by max_expr_depth, so deep input
 * fails on its own line.
 */
#include "notebook/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax_print.h"

namespace quillsum::notebook {
namespace {

using testing::print_parse;

// One table row: the line of code and the print_parse text it must give.
struct ParseCase {
  std::string code;
  std::string result;  // print_statement form, or the error
};

// Lets gtest name a failing row by its quoted code.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << '"' << c.code << '"';
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, BuildsTheTreeOrTheError) {
  EXPECT_EQ(print_parse(parse_line(GetParam().code)), GetParam().result);
}

// An assignment needs exactly one name, then '=', then an expression. Words such as of and in
// still work as names where no operator is expected. A second '=' or a non-name target fails at
// the '='.
const ParseCase statements_cases[] = {
    ParseCase{"x = 5", "x = 5"},
    ParseCase{"x=5", "x = 5"},
    ParseCase{"x", "x"},
    ParseCase{"price = 12.50$ * 3", "price = (* 12.50[$] 3)"},
    ParseCase{"of = 3", "of = 3"},
    ParseCase{"in + 1", "(+ in 1)"},
    ParseCase{"x = y = 3", "UnexpectedToken(=)"},
    ParseCase{"2 = 3", "UnexpectedToken(=)"},
    ParseCase{"x =", "ExpectedExpression"},
    ParseCase{"= 5", "UnexpectedToken(=)"},
};
INSTANTIATE_TEST_SUITE_P(Statements, ParseTable, ::testing::ValuesIn(statements_cases));

// Multiplication binds tighter than addition, and both chain to the left. Postfix % binds tighter
// than unary minus, so "-5%" is neg(5%). "x% of y" multiplies. "as (a) % of" takes a whole product
// on its right but stops before '+'. "in" takes the product before it, binds tighter than '+', and
// chains to the left.
const ParseCase precedence_cases[] = {
    ParseCase{"1 + 2 * 3", "(+ 1 (* 2 3))"},
    ParseCase{"(1 + 2) * 3", "(* (+ 1 2) 3)"},
    ParseCase{"8 / 2 / 2", "(/ (/ 8 2) 2)"},
    ParseCase{"2 - 3 - 4", "(- (- 2 3) 4)"},
    ParseCase{"7 mod 4 mod 2", "(mod (mod 7 4) 2)"},
    ParseCase{"--3", "(neg (neg 3))"},
    ParseCase{"2 - -3", "(- 2 (neg 3))"},
    ParseCase{"-5%", "(neg (% 5))"},
    ParseCase{"50%%", "(% (% 50))"},
    ParseCase{"(5)%", "(% 5)"},
    ParseCase{"x% + sqrt(4)%", "(+ (% x) (% sqrt(4)))"},
    ParseCase{"10% of 50", "(* (% 10) 50)"},
    ParseCase{"10 as a % of 50", "(%of 10 50)"},
    ParseCase{"10 as % of 50", "(%of 10 50)"},
    ParseCase{"10 as a % of 50 %", "(%of 10 (% 50))"},
    ParseCase{"x as a % of y + 1", "(+ (%of x y) 1)"},
    ParseCase{"10 as % of 5 * 2", "(%of 10 (* 5 2))"},
    ParseCase{"2 * 5kg in lb", "(in (* 2 5[kg]) lb)"},
    ParseCase{"1 + 5kg in lb", "(+ 1 (in 5[kg] lb))"},
    ParseCase{"5kg in lb in kg", "(in (in 5[kg] lb) kg)"},
    ParseCase{"a as a % of a", "(%of a a)"},
    ParseCase{"a * a", "(* a a)"},
    ParseCase{"5.kg", "5[kg]"},
    ParseCase{"$10 + 12€", "(+ 10[$] 12[€])"},
};
INSTANTIATE_TEST_SUITE_P(Precedence, ParseTable, ::testing::ValuesIn(precedence_cases));

// A call is a name, optionally a space, then one bracketed argument; any name may be called, x
// included. Inside, a comma is the decimal mark, so "4,5" is 4.5. In "4, 5" the number stops after
// "4," and the 5 that follows leaves the bracket unclosed.
const ParseCase calls_cases[] = {
    ParseCase{"sqrt(16)", "sqrt(16)"},
    ParseCase{"sqrt (16)", "sqrt(16)"},
    ParseCase{"sqrt(4,5)", "sqrt(4.5)"},
    ParseCase{"x(3)", "x(3)"},
    ParseCase{"abs(-2) * 3", "(* abs((neg 2)) 3)"},
    ParseCase{"sqrt(4, 5)", "MissingCloseParen"},
    ParseCase{"sqrt(4 5)", "MissingCloseParen"},
    ParseCase{"sqrt(4", "MissingCloseParen"},
    ParseCase{"(1 + 2", "MissingCloseParen"},
    ParseCase{"sqrt 16", "UnexpectedToken(16)"},
    ParseCase{"abs()", "UnexpectedToken())"},
    ParseCase{"sqrt(", "ExpectedExpression"},
};
INSTANTIATE_TEST_SUITE_P(Calls, ParseTable, ::testing::ValuesIn(calls_cases));

// The error names the first token that cannot fit, in its token_text form: "5 007" names 7 and "5
// $10" names 10$. A lexing error wins over an earlier parse error, so "* 1 + 2^3" reports ^ rather
// than *.
const ParseCase failures_cases[] = {
    ParseCase{"5 +", "ExpectedExpression"},
    ParseCase{"-", "ExpectedExpression"},
    ParseCase{"(", "ExpectedExpression"},
    ParseCase{"* 2", "UnexpectedToken(*)"},
    ParseCase{"+3", "UnexpectedToken(+)"},
    ParseCase{"()", "UnexpectedToken())"},
    ParseCase{"2 ** 3", "UnexpectedToken(*)"},
    ParseCase{"5 5", "UnexpectedToken(5)"},
    ParseCase{"2(3)", "UnexpectedToken(()"},
    ParseCase{"(2)(3)", "UnexpectedToken(()"},
    ParseCase{"5 kg", "UnexpectedToken(kg)"},
    ParseCase{"x y", "UnexpectedToken(y)"},
    ParseCase{"1 + 2)", "UnexpectedToken())"},
    ParseCase{"10 as 5", "UnexpectedToken(5)"},
    ParseCase{"10 as a of 5", "UnexpectedToken(of)"},
    ParseCase{"10 as a % 5", "UnexpectedToken(5)"},
    ParseCase{"10 as a", "UnexpectedToken(end of input)"},
    ParseCase{"10 As a % of 50", "UnexpectedToken(As)"},
    ParseCase{"10 MOD 3", "UnexpectedToken(MOD)"},
    ParseCase{"5kg in 3", "UnexpectedToken(3)"},
    ParseCase{"5kg in (lb)", "UnexpectedToken(()"},
    ParseCase{"5kg in", "UnexpectedToken(end of input)"},
    ParseCase{"5 % 3", "UnexpectedToken(3)"},
    ParseCase{"5 007", "UnexpectedToken(7)"},
    ParseCase{"5 1.50", "UnexpectedToken(1.5)"},
    ParseCase{"5 10kg", "UnexpectedToken(10kg)"},
    ParseCase{"5 $10", "UnexpectedToken(10$)"},
    ParseCase{"5,000.5", "UnexpectedToken(0.5)"},
    ParseCase{"10//2", "UnexpectedToken(/)"},
    ParseCase{"(1 + !", "UnexpectedChar(!)"},
    ParseCase{"* 1 + 2^3", "UnexpectedChar(^)"},
    ParseCase{"x = .kg", "InvalidNumber(.)"},
};
INSTANTIATE_TEST_SUITE_P(Failures, ParseTable, ::testing::ValuesIn(failures_cases));

// One set of buffers for many lines, as a notebook run parses: every tree is
// the one a fresh parse builds, whether the trees before it are still held or
// already freed.
TEST(ParseLine, BuffersKeptBetweenLinesBuildTheSameTrees) {
  // All four tables go into one list, so the shared buffers see every kind of line.
  std::vector<ParseCase> cases;
  const auto add = [&cases](const auto& table) {
    cases.insert(cases.end(), std::begin(table), std::end(table));
  };
  add(statements_cases);
  add(precedence_cases);
  add(calls_cases);
  add(failures_cases);
  // Reused by every parse below, as one notebook run reuses them.
  ParseBuffers buffers;
  std::vector<ParseLineResult> held;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].code);
    ParseLineResult parsed = parse_line(cases[i].code, buffers);
    EXPECT_EQ(print_parse(parsed), cases[i].result);
    // Every third result stays alive, so later parses run both while earlier trees are held and
    // after the others are freed.
    if (i % 3 == 0) {
      held.push_back(std::move(parsed));
    }
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    // held[i] came from row i * 3.
    EXPECT_EQ(print_parse(held[i]), cases[i * 3].result);
  }
}

TEST(ParseErrorDisplay, GivesTheShownTexts) {
  // UnexpectedToken and InvalidNumber show only their text, UnexpectedChar shows its character,
  // and the other two have fixed messages.
  const std::pair<ParseError, std::string> cases[] = {
      {parse_error::ExpectedExpression{}, "Expected an expression"},
      {parse_error::UnexpectedToken{"end of input"}, "end of input"},
      {parse_error::UnexpectedToken{"10$"}, "10$"},
      {parse_error::UnexpectedChar{U'€'}, "€"},
      {parse_error::UnexpectedChar{U'^'}, "^"},
      {parse_error::InvalidNumber{"."}, "."},
      {parse_error::MissingCloseParen{}, "Missing )"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(parse_error_display(error), text);
  }
}

TEST(ParseLine, KeepsTheLiteralsExactly) {
  const ParseLineResult result = parse_line("y = 1.50kg");
  ASSERT_TRUE(result.ok());
  const auto& assignment = std::get<statement::Assignment>(*result);
  EXPECT_EQ(assignment.name, "y");
  // The literal keeps its unit text and the amount as written: 150 at scale 2, not 1.5.
  const auto& literal = std::get<expr::QuantityLiteral>(assignment.expr.node);
  EXPECT_EQ(literal.unit, "kg");
  EXPECT_EQ(literal.amount, *DecimalNumber::from_parts(150, 2, false));
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  // Reserving the full size up front avoids regrowth while appending up to 100000 pieces.
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

// Depth in nodes, walked without recursion so that it would also measure a
// tree that came out too deep.
std::size_t tree_depth(const Expr& root) {
  // An explicit stack of nodes with their depth, starting from the root at depth 1.
  std::vector<std::pair<const Expr*, std::size_t>> pending{{&root, 1}};
  std::size_t deepest = 0;
  while (!pending.empty()) {
    const auto [e, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    // The init-capture copies depth into the lambda, since a structured binding cannot be captured
    // directly before C++20. Only Call, Negate, Percent and Infix push children; every other node
    // is a leaf.
    std::visit(
        [&, d = depth](const auto& node) {
          using Node = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<Node, expr::Call>) {
            pending.emplace_back(node.arg.get(), d + 1);
          } else if constexpr (std::is_same_v<Node, expr::Negate> ||
                               std::is_same_v<Node, expr::Percent>) {
            pending.emplace_back(node.operand.get(), d + 1);
          } else if constexpr (std::is_same_v<Node, expr::Infix>) {
            pending.emplace_back(node.lhs.get(), d + 1);
            pending.emplace_back(node.rhs.get(), d + 1);
          }
        },
        e->node);
  }
  return deepest;
}

struct DepthCase {
  std::string name;
  std::string code;
  // The expected error text, compared against the start of print_parse's output.
  std::string error;  // empty: parses, to a tree of at most max_expr_depth
};

// Far deeper code than anyone types fails its own line instead of the stack;
// code right at the bound still parses.
TEST(ParseLine, BoundsTheNestingDepth) {
  constexpr std::size_t huge = 100'000;
  constexpr std::size_t max = max_expr_depth;
  // Brackets add no node but still count toward the bound, so max brackets around 1 parse and max
  // + 1 fail. With minus signs, max - 1 of them plus the literal make max nodes. Likewise "1" with
  // max - 1 "+1" makes max - 1 Infix nodes over a leaf. After "2 * ", max - 1 minus signs plus the
  // Infix and the leaf come to max + 1, so parsing fails, naming the '*'. The error names the
  // token where the bound was hit.
  const DepthCase cases[] = {
      {"brackets", repeat("(", huge), "UnexpectedToken(()"},
      {"closed brackets", repeat("(", huge) + "1" + repeat(")", huge), "UnexpectedToken(()"},
      {"minus signs", repeat("-", huge) + "1", "UnexpectedToken(-)"},
      {"percent signs", "(1" + repeat("%", huge) + ")", "UnexpectedToken(%)"},
      {"calls", repeat("sqrt(", huge) + "4" + repeat(")", huge), "UnexpectedToken(()"},
      {"long sum", "1" + repeat(" + 1", huge), "UnexpectedToken(+)"},
      {"long product", "x = 1" + repeat(" of 2", huge), "UnexpectedToken(of)"},
      {"conversions", "1kg" + repeat(" in kg", huge), "UnexpectedToken(in)"},
      {"percent of", "1" + repeat(" as % of 1", huge), "UnexpectedToken(as)"},
      {"mixed", repeat("-(", huge) + "1", "UnexpectedToken(-)"},
      {"brackets at the bound", repeat("(", max) + "1" + repeat(")", max), ""},
      {"brackets past the bound", repeat("(", max + 1) + "1" + repeat(")", max + 1),
       "UnexpectedToken(()"},
      {"minus signs at the bound", repeat("-", max - 1) + "1", ""},
      {"minus signs past the bound", repeat("-", max) + "1", "UnexpectedToken(-)"},
      {"percent at the bound", "1" + repeat("%", max - 1), ""},
      {"percent past the bound", "1" + repeat("%", max), "UnexpectedToken(%)"},
      {"sum at the bound", "1" + repeat("+1", max - 1), ""},
      {"sum past the bound", "1" + repeat("+1", max), "UnexpectedToken(+)"},
      {"right operand past the bound", "2 * " + repeat("-", max - 1) + "1", "UnexpectedToken(*)"},
      {"call past the bound", "f(" + repeat("-", max - 1) + "1)", "UnexpectedToken(()"},
      {"wide and shallow", repeat("(1+1)*", huge) + "1", "UnexpectedToken(*)"},
  };
  for (const DepthCase& c : cases) {
    const ParseLineResult result = parse_line(c.code);
    if (c.error.empty()) {
      // A row expected to parse reports the error and moves on, instead of dereferencing a failed
      // result.
      if (!result) {
        ADD_FAILURE() << c.name << ": " << testing::print_error(result.error());
        continue;
      }
      const auto& statement = std::get<statement::Expression>(*result);
      // Success alone is not enough here: the tree itself must be no deeper than max nodes.
      EXPECT_LE(tree_depth(statement.expr), max) << c.name;
    } else {
      // Comparing only a 40-character prefix keeps the output short if a huge input parses instead
      // of failing.
      EXPECT_EQ(print_parse(result).substr(0, 40), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillsum::notebook
