/*
 * Checks how a decimal or a notebook value becomes display text under a NotebookResultFormat,
 * which sets the digit count, rounding mode, thousand grouping and decimal mark. The fmt helper
 * builds each format. Table tests pass parsed decimals through format_decimal and Values through
 * format_value, tracing each row by its input. The rows show that rounding comes before grouping,
 * that trailing fraction zeros are dropped, and that percent and unit text is placed around the
 * formatted figure.
 */
#include "notebook/result_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "decimal_test_support.h"

namespace quillsum::notebook {
namespace {

using testing::dec;

// The defaults match a default-constructed format, as the first test asserts, so fmt() is that
// format and each row overrides only the leading arguments it needs.
NotebookResultFormat fmt(std::uint32_t digits = 2, RoundingMode mode = RoundingMode::HalfEven,
                         ThousandSeparator group = ThousandSeparator::None,
                         DecimalSeparator point = DecimalSeparator::Period) {
  return NotebookResultFormat{digits, mode, group, point};
}

// Pins the enum numbering because the name tables are indexed by casting an enum to size_t;
// reordering an enum would shift which name each value gets.
TEST(NotebookResultFormat, DefaultsAndNumbering) {
  EXPECT_EQ(NotebookResultFormat{},
            fmt(2, RoundingMode::HalfEven, ThousandSeparator::None, DecimalSeparator::Period));
  EXPECT_EQ(static_cast<int>(RoundingMode::Ceiling), 6);
  EXPECT_EQ(static_cast<int>(ThousandSeparator::Space), 2);
  EXPECT_EQ(static_cast<int>(DecimalSeparator::Comma), 1);
  EXPECT_EQ(rounding_mode_names[static_cast<std::size_t>(RoundingMode::HalfDown)], "halfDown");
  EXPECT_EQ(thousand_separator_names[static_cast<std::size_t>(ThousandSeparator::Comma)], "comma");
  EXPECT_EQ(decimal_separator_names[static_cast<std::size_t>(DecimalSeparator::Period)], "period");
  // The two modes checked here map to the decimal strategy of the same name.
  EXPECT_EQ(rounding_strategy(RoundingMode::Floor), RoundingStrategy::Floor);
  EXPECT_EQ(rounding_strategy(RoundingMode::HalfEven), RoundingStrategy::HalfEven);
}

TEST(FormatDecimal, Table) {
  using R = RoundingMode;
  using T = ThousandSeparator;
  using D = DecimalSeparator;
  struct Case {
    const char* value;
    NotebookResultFormat format;
    const char* expected;
  };
  // In these rows, 999.999 at two digits rounds to 1000.00, loses its zeros and is then grouped as
  // 1,000, so rounding precedes grouping. With a comma as both group and decimal mark, 1234.5
  // gives 1,234,5. An input of -0 or -0.000 keeps its sign, but -0.001 or -0.5 rounded to zero
  // shows plain 0. Asking for 40 or 4294967295 digits shows only the 28 the value holds, without
  // padding.
  const std::vector<Case> cases = {
      {"1234567.891", fmt(2, R::HalfEven, T::Comma), "1,234,567.89"},
      {"1234567.891", fmt(2, R::HalfEven, T::Space, D::Comma), "1 234 567,89"},
      {"1234.5", fmt(2, R::HalfEven, T::Comma, D::Comma), "1,234,5"},
      {"1.50", fmt(), "1.5"},
      {"12", fmt(), "12"},
      {"999.999", fmt(2, R::HalfEven, T::Comma), "1,000"},
      {"-1234.5", fmt(2, R::HalfEven, T::Comma), "-1,234.5"},
      {"-123456.5", fmt(2, R::HalfEven, T::Space), "-123 456.5"},
      {"123", fmt(2, R::HalfEven, T::Comma), "123"},
      {"1234", fmt(2, R::HalfEven, T::Comma), "1,234"},
      {"0.5", fmt(0), "0"},
      {"1.5", fmt(0), "2"},
      {"2.5", fmt(0), "2"},
      {"2.345", fmt(2, R::HalfEven), "2.34"},
      {"-2.345", fmt(2, R::HalfEven), "-2.34"},
      {"2.345", fmt(2, R::HalfUp), "2.35"},
      {"-2.345", fmt(2, R::HalfUp), "-2.35"},
      {"2.345", fmt(2, R::HalfDown), "2.34"},
      {"-2.345", fmt(2, R::HalfDown), "-2.34"},
      {"2.341", fmt(2, R::Up), "2.35"},
      {"-2.341", fmt(2, R::Up), "-2.35"},
      {"2.341", fmt(2, R::Floor), "2.34"},
      {"-2.341", fmt(2, R::Floor), "-2.35"},
      {"2.341", fmt(2, R::Ceiling), "2.35"},
      {"-2.341", fmt(2, R::Ceiling), "-2.34"},
      {"2.349", fmt(2, R::Down), "2.34"},
      {"-2.349", fmt(2, R::Down), "-2.34"},
      {"-0.001", fmt(), "0"},
      {"-0.001", fmt(2, R::Floor), "-0.01"},
      {"-0.5", fmt(0, R::HalfEven), "0"},
      {"-0.5", fmt(0, R::HalfUp), "-1"},
      {"-0", fmt(), "-0"},
      {"-0.000", fmt(), "-0"},
      {"0.000", fmt(1), "0"},
      {"0.0000000000000000000000000001", fmt(28), "0.0000000000000000000000000001"},
      {"0.0000000000000000000000000001", fmt(27), "0"},
      {"0.3333333333333333333333333333", fmt(40), "0.3333333333333333333333333333"},
      {"0.3333333333333333333333333333", fmt(4294967295U), "0.3333333333333333333333333333"},
      {"1.2000", fmt(28), "1.2"},
      {"79228162514264337593543950335", fmt(2, R::HalfEven, T::Comma),
       "79,228,162,514,264,337,593,543,950,335"},
      {"7922816251426433759354395033.5", fmt(0, R::HalfUp, T::Comma),
       "7,922,816,251,426,433,759,354,395,034"},
  };
  // SCOPED_TRACE tags any failure with the input string, and EXPECT_EQ lets the loop go on, so
  // every failing row is reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(format_decimal(dec(c.value), c.format), c.expected);
  }
}

// The kind of Value decides the decoration. A percent is shown as its amount times 100 before
// rounding, so 0.12345 becomes 12.345 and gives 12.34 under HalfEven but 12.35 under HalfUp;
// 12345.678 becomes 1234567.8 and is then grouped. A percent of -0 shows 0%, unlike a plain -0.
// Dollar rows put the unit text before the sign, and pound_sterling and yen put theirs before the
// figure. Metric and imperial units follow with no space, and the euro row's text follows after a
// space.
TEST(FormatValue, Table) {
  using R = RoundingMode;
  using T = ThousandSeparator;
  struct Case {
    Value value;
    NotebookResultFormat format;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {Value::number(dec("1234.5")), fmt(), "1234.5"},
      {Value::percent(dec("0.125")), fmt(), "12.5%"},
      {Value::percent(dec("0.12345")), fmt(2, R::HalfEven), "12.34%"},
      {Value::percent(dec("0.12345")), fmt(2, R::HalfUp), "12.35%"},
      {Value::percent(dec("0.00001")), fmt(), "0%"},
      {Value::percent(dec("-0")), fmt(), "0%"},
      {Value::percent(dec("-0.5")), fmt(), "-50%"},
      {Value::percent(dec("12345.678")), fmt(2, R::HalfEven, T::Comma), "1,234,567.8%"},
      {Value::quantity(dec("12"), units::kilogram), fmt(2, R::HalfEven, T::Comma), "12kg"},
      {Value::quantity(dec("3.5"), units::mile), fmt(2, R::HalfEven, T::Comma), "3.5mi"},
      {Value::quantity(dec("1234.5"), units::gram), fmt(2, R::HalfEven, T::Comma), "1,234.5g"},
      {Value::quantity(dec("2"), units::pound), fmt(), "2lb"},
      {Value::quantity(dec("2"), units::kilometre), fmt(), "2km"},
      {Value::quantity(dec("-12"), units::metre), fmt(), "-12m"},
      {Value::quantity(dec("-12"), units::kilogram), fmt(), "-12kg"},
      {Value::quantity(dec("12"), units::dollar), fmt(), "$12"},
      {Value::quantity(dec("-12"), units::dollar), fmt(), "$-12"},
      {Value::quantity(dec("12"), units::euro), fmt(), "12 \xe2\x82\xac"},
      {Value::quantity(dec("-12"), units::euro), fmt(), "-12 \xe2\x82\xac"},
      {Value::quantity(dec("3.5"), units::pound_sterling), fmt(),
       "\xc2\xa3"
       "3.5"},
      {Value::quantity(dec("1000"), units::yen), fmt(),
       "\xc2\xa5"
       "1000"},
      {Value::quantity(dec("0.4"), units::yen), fmt(0),
       "\xc2\xa5"
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    // format_value returns a Result because scaling a percent can overflow; every row here must
    // succeed, and ASSERT_TRUE ends the test before *text is read from a failed Result.
    const Result<std::string, DecimalError> text = format_value(c.value, c.format);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.expected);
  }
}

// Both the huge fraction and its negation must fail with DecimalError::Overflow instead of
// producing text, so the sign does not change where the limit lies.
TEST(FormatValue, PercentWhoseFigureDoesNotFitHasNoText) {
  // 0.8e27 as a fraction is a figure of 8e28 percent, beyond 2^96 - 1.
  const Value huge = Value::percent(dec("800000000000000000000000000"));
  for (const Value& percent : {huge, Value::percent(decimal_negate(huge.amount))}) {
    const Result<std::string, DecimalError> text = format_value(percent, fmt());
    // The streamed *text is only evaluated when the assertion fails, that is when the Result
    // unexpectedly holds text.
    ASSERT_FALSE(text.ok()) << *text;
    EXPECT_EQ(text.error(), DecimalError::Overflow);
  }
  // The largest fraction that still fits shows its figure.
  const Value largest = Value::percent(dec("792281625142643375935439503.35"));
  EXPECT_EQ(format_value(largest, fmt(2, RoundingMode::HalfEven, ThousandSeparator::Comma)),
            "79,228,162,514,264,337,593,543,950,335%");
}

}  // namespace
}  // namespace quillsum::notebook
