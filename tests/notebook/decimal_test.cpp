/*
 * Table tests for the decimal type. They cover parsing with rounding of excess digits, the four
 * operations with their overflow and zero rules, add-assign, comparison, negation, rounding to
 * places, normalisation, formatting, construction from parts, integers and doubles, and square
 * root. Most rows give operands as text read through testing::dec and expect decimal_fmt text, so
 * scale and the sign of zero are checked with the value. Two tests set a short path against a
 * longer one: short literals against zero-padded copies, and division by 100 against tenfold
 * operands divided by 1000.
 */
#include "notebook/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decimal_test_support.h"

namespace quillsum::notebook {
namespace {

using testing::dec;
using testing::describe;

// 2^96 - 1, the largest mantissa, written at scale 0.
constexpr const char* max_text = "79228162514264337593543950335";

struct ParseCase {
  const char* text;
  std::optional<std::string> expected;  // decimal_fmt of the result, absent for a failure
  // Checked only when the parse succeeds.
  std::uint32_t scale = 0;
};

// Digits that do not fit in 96 bits at scale 28 or less are dropped from the right, and the first
// dropped digit rounds up from 5. When that carry passes the largest mantissa, one more scale
// digit goes, so 7922816251426433759354395033.55 ends as …034 at scale 0. At scale 0 there is
// nothing left to drop, so max_text followed by .5 fails. Leading zeros of any count are accepted,
// but signs, spaces, exponents and a second point are refused.
TEST(DecimalParse, Table) {
  const std::vector<ParseCase> cases = {
      {"0.1", "0.1", 1},
      {"1.50", "1.50", 2},
      {"007", "7", 0},
      {"5.", "5", 0},
      {".5", "0.5", 1},
      {"0", "0", 0},
      {"0.000", "0.000", 3},
      {"79228162514264337593543950335", max_text, 0},
      {"00000000000000000000000000000000079228162514264337593543950335", max_text, 0},
      {"79228162514264337593543950336", std::nullopt},
      {"100000000000000000000000000000", std::nullopt},
      {"79228162514264337593543950335.4", max_text, 0},
      {"79228162514264337593543950335.5", std::nullopt},
      {"9.9999999999999999999999999999", "10.000000000000000000000000000", 27},
      {"7.92281625142643375935439503356", "7.922816251426433759354395034", 27},
      {"7922816251426433759354395033.55", "7922816251426433759354395034", 0},
      {"0.12345678901234567890123456785", "0.1234567890123456789012345679", 28},
      {"3.1415926535897932384626433832795", "3.1415926535897932384626433833", 28},
      {"2.7182818284590452353602874713527", "2.7182818284590452353602874714", 28},
      // The first digit that does not fit decides alone, also on an exact tie.
      {"0.00000000000000000000000000005", "0.0000000000000000000000000001", 28},
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002", 28},
      {"0.000000000000000000000000000049999", "0.0000000000000000000000000000", 28},
      {"1.000000000000000000000000000049", "1.0000000000000000000000000000", 28},
      {"123456789012345678901234567.8901", "123456789012345678901234567.89", 2},
      {"12345678901234567890.123456789", "12345678901234567890.123456789", 9},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"..5", std::nullopt},
      {"1a", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1e5", std::nullopt},
      {"0.0000000000000000000000000000000000001.1", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<DecimalNumber> parsed = decimal_parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(decimal_fmt(*parsed), *c.expected);
      EXPECT_EQ(parsed->scale(), c.scale);
      // Parsing never produces a negative, not even a negative zero.
      EXPECT_FALSE(parsed->is_negative());
    }
  }
}

// Literals of up to 19 characters take a shorter road; with leading zeros
// added they take the long one, and both must read the same number.
TEST(DecimalParse, ShortLiteralsReadAsTheirLongForms) {
  const std::vector<std::string> texts{"0",
                                       "7",
                                       "12.5",
                                       "0.001",
                                       ".5",
                                       "5.",
                                       "00",
                                       "1450.00",
                                       "99.999",
                                       "1234567890123456789",
                                       "9999999999999999999",
                                       "0.00000000000000001",
                                       "123456789.123456789",
                                       ".000000000000000009",
                                       "1.2.3",
                                       "1a",
                                       "..5",
                                       "5..",
                                       "1,5"};
  for (const std::string& text : texts) {
    // The short literal must stay within 19 characters, while twenty leading zeros put every
    // padded copy past that length.
    ASSERT_LE(text.size(), 19U);
    SCOPED_TRACE(text);
    const std::optional<DecimalNumber> short_form = decimal_parse(text);
    const std::optional<DecimalNumber> long_form = decimal_parse(std::string(20, '0') + text);
    ASSERT_EQ(short_form.has_value(), long_form.has_value());
    if (short_form) {
      EXPECT_EQ(*short_form, *long_form);
    }
  }
}

// Dividing by 100 takes a short road; over 1000 with the dividend's
// mantissa ten times larger the long division runs, and both must give the
// same number, scale and sign.
TEST(DecimalDivide, ByAHundredAsTheLongDivisionGives) {
  std::mt19937_64 random(7);
  std::vector<DecimalNumber> dividends;
  for (const char* text : {"12", "12.5", "12.50", "1200", "10.00", "0.01", "7", "1450.00",
                           "0.0000000000000000000000001", "0.00000000000000000000000001"}) {
    dividends.push_back(dec(text));
    dividends.push_back(decimal_negate(dec(text)));
  }
  for (int i = 0; i < 2000; ++i) {
    // Shifts of 4 to 63 bits leave mantissas of 60 bits or fewer, so multiplying by ten always
    // fits and the ASSERT below holds.
    const auto mantissa = random() >> (4 + random() % 60);
    const auto scale = static_cast<std::uint32_t>(random() % 29);
    dividends.push_back(DecimalNumber::from_parts_unchecked(mantissa, scale, random() % 2 == 0));
  }
  const DecimalNumber hundred = DecimalNumber::from_integer(100);
  const DecimalNumber thousand = DecimalNumber::from_integer(1000);
  for (const DecimalNumber x : dividends) {
    SCOPED_TRACE(decimal_fmt(x));
    const DecimalOpResult tenfold = decimal_try_mul(x, DecimalNumber::from_integer(10));
    ASSERT_TRUE(tenfold.ok());
    const DecimalOpResult quotient = decimal_try_div(x, hundred);
    const DecimalOpResult reference = decimal_try_div(*tenfold, thousand);
    ASSERT_TRUE(quotient.ok() && reference.ok());
    EXPECT_EQ(*quotient, *reference);
  }
}

struct BinaryCase {
  const char* a;
  const char* b;
  const char* expected;  // decimal_fmt text, or "Overflow" / "DivisionByZero"
};

// Every case parses both operands with dec and compares describe's text, so errors and numbers
// share one expected column.
void run_binary(const std::vector<BinaryCase>& cases,
                DecimalOpResult (*op)(DecimalNumber, DecimalNumber)) {
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " with " + c.b);
    EXPECT_EQ(describe(op(dec(c.a), dec(c.b))), c.expected);
  }
}

// Sums are exact at the larger scale, then rounded half to even, dropping scale digits until the
// mantissa fits. Only at scale 0 does Overflow remain, as with max_text + 0.5. In 10^28 + 0.5 the
// tie stays even at …000, while 10^28 + 1.5 ties up to …002.
TEST(DecimalAdd, Table) {
  run_binary(
      {
          {"0.1", "0.2", "0.3"},
          {"1", "0.001", "1.001"},
          {"2.50", "1", "3.50"},
          {"-1", "-2", "-3"},
          {"-5", "3", "-2"},
          {"5", "-3", "2"},
          {"1.5", "-1.5", "0.0"},
          {"-1.5", "1.5", "0.0"},
          {max_text, "1", "Overflow"},
          {"-79228162514264337593543950335", "-1", "Overflow"},
          {max_text, "-1", "79228162514264337593543950334"},
          {max_text, "-79228162514264337593543950335", "0"},
          {"10000000000000000000000000000", "0.5", "10000000000000000000000000000"},
          {"10000000000000000000000000000", "1.5", "10000000000000000000000000002"},
          {"10000000000000000000000000001", "0.5", "10000000000000000000000000002"},
          {"10000000000000000000000000000", "0.51", "10000000000000000000000000001"},
          {"-10000000000000000000000000000", "-0.5", "-10000000000000000000000000000"},
          {max_text, "0.0000000000000000000000000001", max_text},
          {"-79228162514264337593543950335", "0.0000000000000000000000000001",
           "-79228162514264337593543950335"},
          {max_text, "0.4999999999999999999999999999", max_text},
          {"79228162514264337593543950334", "0.5", "79228162514264337593543950334"},
          {"79228162514264337593543950334", "0.5000000000000000000000000001", max_text},
          {max_text, "0.5", "Overflow"},
          {max_text, "0.5000000000000000000000000001", "Overflow"},
          // The half-even tie carries to 2^96, so a second digit goes.
          {"7922816251426433759354395033.5", "0.05", "7922816251426433759354395034"},
          {"7.9228162514264337593543950335", "0.0000000000000000000000000001",
           "7.922816251426433759354395034"},
          // An operand raised past 128 bits: ties and carries with the other at scale 28.
          {"79228162514264337593543950334", "0.5000000000000000000000000000",
           "79228162514264337593543950334"},
          {"79228162514264337593543950333", "0.5000000000000000000000000000",
           "79228162514264337593543950334"},
          {"79228162514264337593543950334", "-0.5000000000000000000000000000",
           "79228162514264337593543950334"},
          {"79228162514264337593543950333", "-0.5000000000000000000000000000",
           "79228162514264337593543950332"},
          {"79228162514264337593543950334", "-0.0000000000000000000000000001",
           "79228162514264337593543950334"},
          {"-79228162514264337593543950334", "0.4999999999999999999999999999",
           "-79228162514264337593543950334"},
          {max_text, "0.5000000000000000000000000000", "Overflow"},
          {"1234567890123456789", "0.0000000000000000000000000001",
           "1234567890123456789.0000000000"},
          {"79228162514.264337593543950335", "7.9228162514264337593543950335",
           "79228162522.18715384497038409"},
          {"-79228162514.264337593543950335", "-7.9228162514264337593543950335",
           "-79228162522.18715384497038409"},
          // A zero operand gives the other operand unchanged, scale and sign included.
          {"2.50", "0", "2.50"},
          {"0", "2.50", "2.50"},
          {"1", "0.00", "1"},
          {"0.00", "-1", "-1"},
          {"-3", "-0", "-3"},
          // Two zeros: the second operand, as it is.
          {"0", "-0", "-0"},
          {"-0", "0", "0"},
          {"0.000", "0", "0"},
      },
      decimal_try_add);
}

// A zero first operand gives the second negated, as 0 - 5 gives -5. A zero second operand is
// returned as it is rather than negated, which is why 0 - -0 gives -0.
TEST(DecimalSub, Table) {
  run_binary(
      {
          {"0.3", "0.1", "0.2"},
          {"1", "2", "-1"},
          {"-1", "-2", "1"},
          {"2.5", "2.50", "0.00"},
          {"-79228162514264337593543950335", "1", "Overflow"},
          {max_text, "-1", "Overflow"},
          {"10000000000000000000000000000", "-1.5", "10000000000000000000000000002"},
          {"0", "5", "-5"},
          {"0", "-5", "5"},
          {"0.00", "2.5", "-2.5"},
          {"5", "0", "5"},
          {"5", "-0.00", "5"},
          {"0", "0", "0"},
          {"0", "-0", "-0"},
          {"-0", "0.0", "0.0"},
      },
      decimal_try_sub);
}

// Scales add, and digits past scale 28 go even when the mantissa would fit. 0.00000000000005 ×
// 0.000000000000001 has scale 29 and mantissa 5, a tie that rounds to an even 0. With …15 and …25
// both ties round to 2. A zero operand gives 0 at scale 0, while a product that rounds to zero
// keeps scale 28 without a sign.
TEST(DecimalMul, Table) {
  run_binary(
      {
          {"2", "3", "6"},
          {"1.5", "1.5", "2.25"},
          {"-2", "3", "-6"},
          {"-2", "-3", "6"},
          {"1000", "1609.344", "1609344.000"},
          {max_text, "10", "Overflow"},
          {max_text, "1", max_text},
          {"8000000000000000000000000000", "10", "Overflow"},
          {"79228162514264337593543950335", "0.5", "39614081257132168796771975168"},
          {"79228162514264337593543950333", "0.5", "39614081257132168796771975166"},
          {"7922816251426433759354395033.5", "1.0", "7922816251426433759354395033.5"},
          {"1.0000000000000000000000000001", "1.0000000000000000000000000001",
           "1.0000000000000000000000000002"},
          // The dropped part is half a unit plus 2e-56: not a tie.
          {"0.5000000000000000000000000002", "1.0000000000000000000000000001",
           "0.5000000000000000000000000003"},
          {"0.00000000000005", "0.000000000000001", "0.0000000000000000000000000000"},
          {"0.00000000000015", "0.000000000000001", "0.0000000000000000000000000002"},
          {"0.00000000000025", "0.000000000000001", "0.0000000000000000000000000002"},
          {"0.000000000000251", "0.000000000000001", "0.0000000000000000000000000003"},
          {"-0.0000000000000001", "0.0000000000000001", "0.0000000000000000000000000000"},
          {"0", "5.5", "0"},
          {"0.00", "-1", "0"},
          {"-0", "5", "0"},
          {"5", "-0.000", "0"},
      },
      decimal_try_mul);
}

// An exact quotient keeps the dividend's scale minus the divisor's when that difference is not
// negative, so 6.0 / 2 gives 3.0. Otherwise it loses trailing zeros, so 6 / 0.5 gives 12. Inexact
// quotients carry as many digits as fit up to scale 28, rounded half to even. A zero divisor of
// any scale or sign gives DivisionByZero even for 0 / 0, and a zero dividend gives 0.
TEST(DecimalDiv, Table) {
  run_binary(
      {
          {"1", "3", "0.3333333333333333333333333333"},
          {"2", "3", "0.6666666666666666666666666667"},
          {"1", "7", "0.1428571428571428571428571429"},
          {"1000", "1609.344", "0.6213711922373339696174341844"},
          {"10000", "1609.344", "6.2137119223733396961743418436"},
          {"5000", "1609.344", "3.1068559611866698480871709218"},
          {"1000", "453.59237", "2.2046226218487758072297380135"},
          {"6.0", "2", "3.0"},
          {"1.00", "1", "1.00"},
          {"1", "4", "0.25"},
          {"6", "0.5", "12"},
          {"2.5", "1.25", "2"},
          {"-6", "3", "-2"},
          {"6", "-3", "-2"},
          {"-6", "-3", "2"},
          {"-1", "3", "-0.3333333333333333333333333333"},
          {max_text, "1", max_text},
          {max_text, "10", "7922816251426433759354395033.5"},
          {max_text, "0.1", "Overflow"},
          {max_text, "0.9999999999999999999999999999", "Overflow"},
          {"10", max_text, "0.0000000000000000000000000001"},
          {"1", max_text, "0"},
          {"39614081257132168796771975168", "79228162514264337593543950335", "0.5"},
          {"1", "0.0000000000000000000000000001", "10000000000000000000000000000"},
          // Rounding the last digit carries to 2^96: one digit fewer.
          {"8697120445369975142120103777", "109773092917611647071277.49930",
           "79228.16251426433759354395034"},
          {"5", "0", "DivisionByZero"},
          {"5", "0.00", "DivisionByZero"},
          {"5", "-0", "DivisionByZero"},
          {"0", "0", "DivisionByZero"},
          {"0", "5", "0"},
          {"0.00", "-5", "0"},
          {"-0", "5", "0"},
      },
      decimal_try_div);
}

TEST(DecimalAddAssign, ReplacesTheTotalOrLeavesItOnOverflow) {
  DecimalNumber total = dec("1.5");
  // On success the call reports ok() and total holds the sum.
  ASSERT_TRUE(decimal_add_assign(total, dec("2.25")).ok());
  EXPECT_EQ(decimal_fmt(total), "3.75");
  total = dec(max_text);
  // On failure the call returns the error, which compares equal to DecimalError::Overflow, and
  // total keeps its old value.
  EXPECT_EQ(decimal_add_assign(total, dec("1")), DecimalError::Overflow);
  EXPECT_EQ(decimal_fmt(total), max_text);
}

// Values compare by size, not by form: scale and the sign of a zero make no difference, while the
// smallest positive step still beats a negative zero.
TEST(DecimalCmp, Table) {
  struct Case {
    const char* a;
    const char* b;
    std::weak_ordering expected;
  };
  const std::vector<Case> cases = {
      {"2.50", "2.5", std::weak_ordering::equivalent},
      {"-0", "0", std::weak_ordering::equivalent},
      {"0.00", "-0.0", std::weak_ordering::equivalent},
      {"-1", "0", std::weak_ordering::less},
      {"0", "-1", std::weak_ordering::greater},
      {"-0", "-1", std::weak_ordering::greater},
      {"-0", "0.0000000000000000000000000001", std::weak_ordering::less},
      {"1", "0.999", std::weak_ordering::greater},
      {"-1", "-0.999", std::weak_ordering::less},
      {"-5", "3", std::weak_ordering::less},
      {"3", "-5", std::weak_ordering::greater},
      {max_text, "0.0000000000000000000000000001", std::weak_ordering::greater},
      {"7.9228162514264337593543950335", max_text, std::weak_ordering::less},
      {"-7.9228162514264337593543950335", "-79228162514264337593543950335",
       std::weak_ordering::greater},
      {"1.0000000000000000000000000001", "1", std::weak_ordering::greater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(decimal_cmp(dec(c.a), dec(c.b)), c.expected);
    // Each case is also checked with the operands swapped, where 0 <=> expected gives the reversed
    // ordering.
    EXPECT_EQ(decimal_cmp(dec(c.b), dec(c.a)), 0 <=> c.expected);
  }
}

TEST(DecimalNegate, TogglesTheSignFlagOnly) {
  // Only the sign flag flips, so zeros gain or lose the '-' that decimal_fmt shows, and the scale
  // stays.
  EXPECT_EQ(decimal_fmt(decimal_negate(dec("0"))), "-0");
  EXPECT_EQ(decimal_fmt(decimal_negate(dec("-0"))), "0");
  EXPECT_EQ(decimal_fmt(decimal_negate(dec("2.50"))), "-2.50");
  EXPECT_EQ(decimal_fmt(decimal_negate(dec("-0.000"))), "0.000");
}

// Every strategy appears on 2.5 and -2.5. Down and Up act on the magnitude, Floor and Ceiling on
// the number line, and the three half rules differ only on exact ties. Ties are judged on the
// whole dropped part, so 0.1251 rounds to 0.13 while 0.12500 is a tie that goes to an even 0.12. A
// carry can add an integer digit, as 9.99 with Up at one place gives 10.0.
TEST(DecimalRoundToPlaces, Table) {
  using S = RoundingStrategy;
  struct Case {
    const char* value;
    std::uint32_t places;
    S strategy;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"2.5", 0, S::HalfEven, "2"},
      {"-2.5", 0, S::HalfEven, "-2"},
      {"2.5", 0, S::HalfUp, "3"},
      {"-2.5", 0, S::HalfUp, "-3"},
      {"2.5", 0, S::HalfDown, "2"},
      {"-2.5", 0, S::HalfDown, "-2"},
      {"2.5", 0, S::Down, "2"},
      {"-2.5", 0, S::Down, "-2"},
      {"2.5", 0, S::Up, "3"},
      {"-2.5", 0, S::Up, "-3"},
      {"2.5", 0, S::Floor, "2"},
      {"-2.5", 0, S::Floor, "-3"},
      {"2.5", 0, S::Ceiling, "3"},
      {"-2.5", 0, S::Ceiling, "-2"},
      {"3.5", 0, S::HalfEven, "4"},
      {"-3.5", 0, S::HalfEven, "-4"},
      {"2.51", 0, S::HalfDown, "3"},
      {"2.49", 0, S::HalfUp, "2"},
      {"0.125", 2, S::HalfEven, "0.12"},
      {"0.135", 2, S::HalfEven, "0.14"},
      {"0.1251", 2, S::HalfEven, "0.13"},
      {"0.12500", 2, S::HalfEven, "0.12"},
      {"2.345", 2, S::HalfUp, "2.35"},
      {"-2.341", 2, S::Floor, "-2.35"},
      {"2.341", 2, S::Ceiling, "2.35"},
      {"-2.341", 2, S::Ceiling, "-2.34"},
      {"2.340", 2, S::Up, "2.34"},
      {"-2.340", 2, S::Floor, "-2.34"},
      {"9.99", 1, S::Up, "10.0"},
      {"-9.95", 1, S::HalfUp, "-10.0"},
      {"7.9228162514264337593543950335", 0, S::Up, "8"},
      {"7.9228162514264337593543950335", 27, S::HalfEven, "7.922816251426433759354395034"},
      {"0.0000000000000000000000000001", 27, S::Ceiling, "0.000000000000000000000000001"},
      {"0.0000000000000000000000000001", 27, S::HalfUp, "0.000000000000000000000000000"},
      // A result of zero carries no sign.
      {"-0.4", 0, S::HalfEven, "0"},
      {"-0.001", 2, S::Ceiling, "0.00"},
      {"-0.001", 2, S::Floor, "-0.01"},
      // Places not below the scale change nothing.
      {"2.50", 2, S::Up, "2.50"},
      {"2.50", 5, S::Down, "2.50"},
      {"1.2345", 28, S::Up, "1.2345"},
      {"1.2345", 4294967295U, S::Up, "1.2345"},
      // A zero takes the places as its scale and keeps its sign.
      {"0.000", 1, S::Up, "0.0"},
      {"-0.000", 1, S::HalfEven, "-0.0"},
      {"-0", 0, S::Floor, "-0"},
      {"-0.00", 0, S::Ceiling, "-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.places) + " with strategy " +
                 std::to_string(static_cast<int>(c.strategy)));
    EXPECT_EQ(decimal_fmt(decimal_round_to_places(dec(c.value), c.places, c.strategy)), c.expected);
  }
}

// Fractional trailing zeros are removed but integer zeros are not, so 100 stays 100. Every zero
// becomes plain 0, dropping both scale and sign.
TEST(DecimalNormalize, Table) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"2.50", "2.5"},
      {"1.000", "1"},
      {"100", "100"},
      {"-1.10", "-1.1"},
      {"10.000000000000000000000000000", "10"},
      {"1.0000000000000000000000000000", "1"},
      {"0.1000000000000000000000000000", "0.1"},
      {"7922816251426433759354395033.5", "7922816251426433759354395033.5"},
      {max_text, max_text},
      {"0.000", "0"},
      {"-0.00", "0"},
      {"-0", "0"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    const DecimalNumber normal = decimal_normalize(dec(value));
    EXPECT_EQ(decimal_fmt(normal), expected);
  }
}

// Zeros are padded up to the scale, so mantissa 5 at scale 2 gives 0.05, and a negative zero keeps
// its '-'. Mantissas at and above 2^64 check digits that do not fit one 64-bit word.
TEST(DecimalFmt, Table) {
  const u128 max = DecimalNumber::max_mantissa;
  struct Case {
    u128 mantissa;
    std::uint32_t scale;
    bool negative;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {250, 2, false, "2.50"},
      {1000, 0, false, "1000"},
      {0, 0, true, "-0"},
      {0, 3, false, "0.000"},
      {5, 2, false, "0.05"},
      {5, 2, true, "-0.05"},
      {1, 28, false, "0.0000000000000000000000000001"},
      {1, 28, true, "-0.0000000000000000000000000001"},
      {max, 28, false, "7.9228162514264337593543950335"},
      {max, 0, true, "-79228162514264337593543950335"},
      {max, 1, false, "7922816251426433759354395033.5"},
      {u128{1} << 64, 0, false, "18446744073709551616"},
      {(u128{1} << 64) - 1, 19, false, "1.8446744073709551615"},
      {u128{10000000000000000000ULL} * 10, 20, false, "1.00000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const DecimalNumber value =
        DecimalNumber::from_parts_unchecked(c.mantissa, c.scale, c.negative);
    EXPECT_EQ(decimal_fmt(value), c.expected);
    // decimal_fmt_max_chars sizes a buffer for any value; the return of decimal_fmt_to delimits
    // the text written, which must match decimal_fmt.
    char buffer[decimal_fmt_max_chars];
    EXPECT_EQ(std::string(buffer, decimal_fmt_to(value, buffer)), c.expected);
  }
}

// from_parts refuses a mantissa past 2^96 - 1 or a scale past 28, while from_integer takes the
// whole int64 range down to its minimum.
TEST(DecimalFromParts, RejectsWhatDoesNotFit) {
  EXPECT_TRUE(DecimalNumber::from_parts(DecimalNumber::max_mantissa, 28, true).has_value());
  EXPECT_FALSE(DecimalNumber::from_parts(DecimalNumber::max_mantissa + 1, 0, false).has_value());
  EXPECT_FALSE(DecimalNumber::from_parts(1, 29, false).has_value());
  EXPECT_EQ(decimal_fmt(DecimalNumber::from_integer(-9223372036854775807LL - 1)),
            "-9223372036854775808");
}

TEST(DecimalFromDouble, Table) {
  struct Case {
    double value;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {0.1, "0.1000000000000000055511151231"},
      {std::sqrt(2.0), "1.4142135623730951454746218583"},
      {std::sqrt(0.04), "0.2000000000000000111022302462"},
      {0.5, "0.5"},
      {0.25, "0.25"},
      {-1.25, "-1.25"},
      {0.0009765625, "0.0009765625"},
      {2.0, "2"},
      {4.0, "4"},
      {1e20, "100000000000000000000"},
      {1152921504606846976.0, "1152921504606846976"},
      {39614081257132168796771975168.0, "39614081257132168796771975168"},
      {79228162514264337593543950336.0, std::nullopt},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e-30, "0"},
      {std::numeric_limits<double>::denorm_min(), "0"},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<DecimalNumber> converted = decimal_from_double(c.value);
    ASSERT_EQ(converted.has_value(), c.expected.has_value());
    if (converted) {
      EXPECT_EQ(decimal_fmt(*converted), *c.expected);
    }
  }
}

// The root goes through a double, so 2 gives the same digits as
// decimal_from_double(std::sqrt(2.0)) above. The largest mantissa rounds to 2^96 as a double, so
// its root comes out as exactly 2^48 = 281474976710656.
TEST(DecimalSqrt, ThroughTheNearestDouble) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"16", "4"},
      {"0.25", "0.5"},
      {"2", "1.4142135623730951454746218583"},
      {"0.04", "0.2000000000000000111022302462"},
      {"0", "0"},
      {"1.00", "1"},
      {"79228162514264337593543950335", "281474976710656"},
  };
  for (const auto& [x, root] : cases) {
    EXPECT_EQ(decimal_fmt(decimal_sqrt(dec(x))), root) << x;
  }
}

}  // namespace
}  // namespace quillsum::notebook
