/*
 * Checks the running names of a notebook: sum and average over the current block of values, and
 * prev for the last value. It also checks when an error for a line still being typed is hidden,
 * and how block aggregates choose their kind. Table cases pass whole documents through
 * expect_lines; a final newline marks the last line as finished, and without one that line is
 * still being typed. RunningBlock, which gathers a block value by value, is compared with
 * block_sum and block_average over the whole list, including after its total overflows.
 */
#include "notebook/running_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "line_expectations.h"
#include "notebook/evaluator.h"

namespace quillsum::notebook {
namespace {

using namespace run_test;

// The largest amount used here; the rows below add 1 to it, and that sum overflows.
const std::string max_amount = "79228162514264337593543950335";
// Overflow rows compare against the display text of an overflow EvalError, so the wording lives in
// one place.
const std::string overflow_text = eval_error_display(EvalError{eval_error::Overflow{}});

class RunningNameCases : public testing::TestWithParam<Case> {};

TEST_P(RunningNameCases, GivesTheExpectedLines) {
  expect_lines(GetParam());
}

// Each Case holds a name, the document, an unused second argument and the expected lines; the
// trailing empty() is the line after the final newline. A sum counts as a block value: 10, 20 and
// sum give 30, and a second sum gives 60. Comments and failing lines neither end nor join a block.
// A variable named sum or prev shows only when the running name has nothing to offer. Amounts are
// added without conversion, so 1kg plus 500g is 501, and 10% counts as 0.1, so 100 plus 10% gives
// 100.1.
INSTANTIATE_TEST_SUITE_P(
    BlocksAndPrev, RunningNameCases,
    testing::Values(Case{"SumOfTheLinesAbove",
                         "10\n20\nsum\nsum\n",
                         std::nullopt,
                         {value("10"), value("20"), value("30"), value("60"), empty()}},
                    Case{"AverageOfTheLinesAbove",
                         "10\n20\naverage\n",
                         std::nullopt,
                         {value("10"), value("20"), value("15"), empty()}},
                    Case{"EmptyLineEndsTheBlock",
                         "10\n\nsum\n",
                         std::nullopt,
                         {value("10"), empty(), error("sum"), empty()}},
                    Case{"SumOfEmptyBlockHiddenWhileTyped",
                         "10\n\nsum",
                         std::nullopt,
                         {value("10"), empty(), hidden()}},
                    Case{"CommentAndFailingLinesDoNotSplitTheBlock",
                         "10\n# note\nfoo\n20\nsum\n",
                         std::nullopt,
                         {value("10"), comment(), error("foo"), value("20"), value("30"), empty()}},
                    Case{"AssignmentsJoinTheBlock",
                         "a = 2\nb = a * 2\nsum\naverage\n",
                         std::nullopt,
                         {assigned("a", "2"), assigned("b", "4"), value("6"), value("4"), empty()}},
                    Case{"PrevBeforeAnyValue", "prev\n", std::nullopt, {error("prev"), empty()}},
                    Case{"PrevCrossesEmptyLines",
                         "5\n\nprev\n",
                         std::nullopt,
                         {value("5"), empty(), value("5"), empty()}},
                    Case{"PrevSkipsFailingLines",
                         "5\nfoo\nprev\nprev * 2\n",
                         std::nullopt,
                         {value("5"), error("foo"), value("5"), value("10"), empty()}},
                    Case{"VariableSumVisibleOverAnEmptyBlock",
                         "sum = 7\n\nsum\n",
                         std::nullopt,
                         {assigned("sum", "7"), empty(), value("7"), empty()}},
                    Case{"RunningSumHidesTheVariable",
                         "sum = 7\n\n1\n2\nsum\n",
                         std::nullopt,
                         {assigned("sum", "7"), empty(), value("1"), value("2"), value("3"),
                          empty()}},
                    Case{"VariablePrevHiddenByTheRunningPrev",
                         "prev = 100\n5\nprev\n",
                         std::nullopt,
                         {assigned("prev", "100"), value("5"), value("5"), empty()}},
                    Case{"MixedUnitsSumToAPlainNumber",
                         "1kg\n500g\nsum\n",
                         std::nullopt,
                         {value("1kg"), value("500g"), value("501"), empty()}},
                    Case{"SameUnitAverageKeepsTheUnit",
                         "1kg\n2kg\naverage\n",
                         std::nullopt,
                         {value("1kg"), value("2kg"), value("1.5kg"), empty()}},
                    Case{"PercentagesSumToAPercentage",
                         "10%\n20%\nsum\naverage\n",
                         std::nullopt,
                         {value("10%"), value("20%"), value("30%"), value("20%"), empty()}},
                    Case{"NumberAndPercentageSumToAPlainNumber",
                         "100\n10%\nsum\n",
                         std::nullopt,
                         {value("100"), value("10%"), value("100.1"), empty()}},
                    Case{"CurrenciesAreNeverConverted",
                         "$10\n5\xe2\x82\xac\nsum\n",
                         std::nullopt,
                         {value("$10"), value("5 \xe2\x82\xac"), value("15"), empty()}},
                    Case{"AverageRoundedForDisplay",
                         "1\n0\n0\naverage\n",
                         std::nullopt,
                         {value("1"), value("0"), value("0"), value("0.33"), empty()}},
                    // A block beyond the decimal range fails only the lines that name sum
                    // or average; the run and prev go on.
                    Case{"SumOutOfRangeFailsOnlyItsLine",
                         max_amount + "\n1\nsum\n2\naverage\nprev\n",
                         std::nullopt,
                         {value(max_amount), value("1"), error(overflow_text), value("2"),
                          error(overflow_text), value("2"), empty()}},
                    Case{"SumOutOfRangeIsShownWhileTyped",
                         max_amount + "\n1\nsum",
                         std::nullopt,
                         {value(max_amount), value("1"), error(overflow_text)}},
                    Case{"SumOutOfRangeHidesNoVariable",
                         "sum = 5\n" + max_amount + "\nsum\n\nsum\n",
                         std::nullopt,
                         {assigned("sum", "5"), value(max_amount), error(overflow_text), empty(),
                          value("5"), empty()}},
                    Case{"NextBlockStartsAfresh",
                         max_amount + "\n1\n\n1\n2\nsum\n",
                         std::nullopt,
                         {value(max_amount), value("1"), empty(), value("1"), value("2"),
                          value("3"), empty()}}));

// The line being typed, with price and abx assigned above it.
struct TypingCase {
  // Appended as the third line with no trailing newline, so it is the line being typed.
  const char* line;
  std::optional<std::string> shown;  // the error shown, or absent when hidden
};

class TypingRule : public testing::TestWithParam<TypingCase> {};

// The line is evaluated twice. Without a final newline it is being typed, and a hidden undefined
// name leaves an expression with neither message nor result text. With the newline, every case
// here becomes an error.
TEST_P(TypingRule, HidesOnlyANameStillBeingTyped) {
  const auto& c = GetParam();
  const auto lines =
      evaluate_document(std::string("price = 4\nabx = 1\n") + c.line, std::nullopt, {});
  // Two assignments plus the typed line; with no trailing newline, no empty line follows.
  ASSERT_EQ(lines.size(), 3u);
  if (c.shown) {
    EXPECT_EQ(describe(lines[2].kind), "error");
    EXPECT_EQ(lines[2].message, c.shown);
  } else {
    EXPECT_EQ(describe(lines[2].kind), "expression");
    EXPECT_EQ(lines[2].message, std::nullopt);
  }
  EXPECT_EQ(lines[2].result_text, std::nullopt);

  // Not being typed, every failure is shown.
  const auto settled =
      evaluate_document(std::string("price = 4\nabx = 1\n") + c.line + "\n", std::nullopt, {});
  EXPECT_EQ(describe(settled[2].kind), "error");
}

// Here "pric * 2" and "tax + rate" show their undefined name. "price * 2 + pric", "2 * pric   "
// with trailing spaces, "x + abx" and "pric2" are hidden. "foo(2)" shows foo, and "2kg in lbs"
// shows an Invalid message.
INSTANTIATE_TEST_SUITE_P(
    Lines, TypingRule,
    testing::Values(TypingCase{"price * 2 + pric", std::nullopt}, TypingCase{"pric * 2", "pric"},
                    TypingCase{"2 * pric   ", std::nullopt},
                    TypingCase{"\xe2\x82\xac"
                               "5 + pric",
                               std::nullopt},
                    TypingCase{"$5 + pric", std::nullopt}, TypingCase{"tax + rate", "tax"},
                    TypingCase{"x + abx", std::nullopt}, TypingCase{"total = subt", std::nullopt},
                    TypingCase{"foo(2)", "foo"}, TypingCase{"pric2", std::nullopt},
                    TypingCase{"2kg in lbs", "Invalid: lbs"}));

// The last two checks show that hiding needs an UndefinedName error and the typing flag together:
// a settled line or an undefined function is not hidden here.
TEST(TypingRule, TrailingRunMustStartWithALetterOrUnderscore) {
  EXPECT_TRUE(ends_with_name_being_typed("1 + ab", "ab"));
  EXPECT_TRUE(ends_with_name_being_typed("1 + _a1", "_a1"));
  EXPECT_TRUE(ends_with_name_being_typed("x + abx", "x"));
  EXPECT_FALSE(ends_with_name_being_typed("1 + 2ab", "ab"));
  EXPECT_FALSE(ends_with_name_being_typed("ab * 2", "ab"));
  EXPECT_FALSE(ends_with_name_being_typed("ab)", "ab"));
  EXPECT_FALSE(ends_with_name_being_typed("", "ab"));
  EXPECT_FALSE(hide_undefined_name_while_typing(EvalError{eval_error::UndefinedName{"ab"}},
                                                "1 + ab", false));
  EXPECT_FALSE(
      hide_undefined_name_while_typing(EvalError{eval_error::UndefinedFunction{"ab"}}, "ab", true));
}

// A unit survives only when every value shares it. kilogram with gram sums to the plain number
// 501, and a quantity with a number gives a plain number. collect_quantity_units lists the units
// in the block's order, and an empty block yields none for both sum and average.
TEST(BlockAggregates, KindFollowsWhatTheValuesShare) {
  const auto d = [](std::int64_t n) { return DecimalNumber::from_integer(n); };
  const std::vector<Value> kilograms{Value::quantity(d(1), units::kilogram),
                                     Value::quantity(d(2), units::kilogram)};
  EXPECT_EQ(block_sum(kilograms), BlockAggregate::of(Value::quantity(d(3), units::kilogram)));
  EXPECT_EQ(block_average(kilograms).value,
            Value::quantity(*decimal_parse("1.5"), units::kilogram));

  const std::vector<Value> mixed{Value::quantity(d(1), units::kilogram),
                                 Value::quantity(d(500), units::gram)};
  EXPECT_EQ(block_sum(mixed), BlockAggregate::of(Value::number(d(501))));
  EXPECT_EQ(collect_quantity_units(mixed), (std::vector<Unit>{units::kilogram, units::gram}));

  const std::vector<Value> quantity_and_number{Value::quantity(d(1), units::kilogram),
                                               Value::number(d(1))};
  EXPECT_EQ(aggregate_kind(d(2), quantity_and_number), Value::number(d(2)));
  EXPECT_EQ(collect_quantity_units(quantity_and_number), std::vector<Unit>{units::kilogram});

  EXPECT_EQ(block_sum({}), BlockAggregate::none());
  EXPECT_EQ(block_average({}), BlockAggregate::none());
}

// 2 + 0 + 0 over 3 is 0.666…, so half-even rounding at 28 fraction digits turns the last kept 6
// into 7.
TEST(BlockAggregates, AverageIsRoundedHalfEvenAtTwentyEightDigits) {
  const std::vector<Value> block{Value::number(DecimalNumber::from_integer(2)),
                                 Value::number(DecimalNumber::from_integer(0)),
                                 Value::number(DecimalNumber::from_integer(0))};
  EXPECT_EQ(block_average(block).value,
            Value::number(*decimal_parse("0.6666666666666666666666666667")));
}

// The block kept line by line must answer exactly as the whole list would.
// One block reused through clear(), asked after some values only, so that
// its total catches up on several amounts at once.
TEST(RunningBlock, AnswersAsTheWholeBlockWheneverAsked) {
  // A fixed seed makes every run draw the same blocks, so a failure repeats.
  std::mt19937_64 rng(20261216);
  const std::vector<Unit> some_units{units::kilogram, units::gram, units::dollar, units::mile};
  // Most mantissas are below 100000. One draw in 16 also sets up to 32 bits starting at bit 64,
  // reaching large totals while staying under 2^96. The second part is drawn from 0 to 4, and the
  // flag is true one time in three.
  const auto random_amount = [&] {
    const bool huge = rng() % 16 == 0;
    const std::uint64_t high = huge ? rng() >> 32 : 0;
    const auto mantissa = (u128{high} << 64) | (rng() % 100000);
    return DecimalNumber::from_parts_unchecked(mantissa, static_cast<std::uint32_t>(rng() % 5),
                                               rng() % 3 == 0);
  };
  RunningBlock running;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<Value> block;
    const int length = 1 + static_cast<int>(rng() % 12);
    const auto style = rng() % 4;  // all percent, one unit, mixed, anything
    for (int i = 0; i < length; ++i) {
      Value value;
      // In style 3 each value picks its own kind; otherwise the style picks it, and style 1 fixes
      // the unit to kilogram so the block keeps one unit.
      const auto pick = style == 3 ? rng() % 3 : style;
      if (pick == 0) {
        value = Value::percent(random_amount());
      } else if (pick == 1) {
        value =
            Value::quantity(random_amount(), style == 1 ? units::kilogram : some_units[rng() % 4]);
      } else {
        value = Value::number(random_amount());
      }
      block.push_back(value);
      running.append(value);
      ASSERT_EQ(running.size(), block.size());
      // About two values in three skip the check, so the next query must catch up on several
      // appended values; the last value of each block is always checked.
      if (rng() % 3 != 0 && i + 1 < length) {
        continue;
      }
      ASSERT_EQ(running.sum(), block_sum(block)) << "trial " << trial << " value " << i;
      ASSERT_EQ(running.average(), block_average(block)) << "trial " << trial << " value " << i;
    }
    // The same RunningBlock serves every trial, so clear() must leave it empty with no sum.
    running.clear();
    EXPECT_TRUE(running.empty());
    EXPECT_EQ(running.sum(), BlockAggregate::none());
  }
}

// max plus 1 overflows before -max would bring the true total back to 1, so the running block must
// stay overflowed, as block_sum does on the whole list, and its average reports overflow too.
TEST(RunningBlock, StaysOutOfRangeOnceTheTotalOverflows) {
  const auto max = *decimal_parse(max_amount);
  const std::vector<Value> block{Value::number(max), Value::number(DecimalNumber::from_integer(1)),
                                 Value::number(decimal_negate(max))};
  RunningBlock running;
  for (const auto& value : block) {
    running.append(value);
  }
  EXPECT_EQ(block_sum(block), BlockAggregate::overflowed());
  EXPECT_EQ(running.sum(), BlockAggregate::overflowed());
  EXPECT_EQ(running.average(), BlockAggregate::overflowed());
}

}  // namespace
}  // namespace quillsum::notebook
