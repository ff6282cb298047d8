/*
 * Checks the notebook's value arithmetic table by table: each of the six binary operations and
 * unit conversion is run on plain numbers, percents and quantities, and the result is compared
 * with a short text from describe, such as "N 8", "P 0.25", "Q 1.5 kg" or an error kind with its
 * message. Percents are built from their fraction, so 10% is pct("0.1"). Two further tests call
 * to_base and from_base directly to pin each unit's factor and the scale it keeps.
 */
#include "notebook/arithmetic.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "eval_test_support.h"

namespace quillsum::notebook {
namespace {

using testing::dec;
using testing::describe;
using testing::num;
using testing::pct;
using testing::qty;
using namespace units;

// The largest amount the cases use: adding 1 or multiplying by 10 overflows, and so does max +
// 10%, where max × 0.1 still fits but the sum does not.
constexpr std::string_view max_text = "79228162514264337593543950335";

enum class Op { Add, Subtract, Multiply, Divide, Modulo, PercentOf };

// Sends each Op to its arithmetic function; the Invalid result after the switch is reached only
// for a value outside the enum.
EvalResult apply(Op op, const Value& left, const Value& right) {
  switch (op) {
    case Op::Add:
      return add_values(left, right);
    case Op::Subtract:
      return subtract_values(left, right);
    case Op::Multiply:
      return multiply_values(left, right);
    case Op::Divide:
      return divide_values(left, right);
    case Op::Modulo:
      return modulo_values(left, right);
    case Op::PercentOf:
      return percent_of_values(left, right);
  }
  return eval_error::Invalid{"test"};
}

struct Case {
  const char* what;
  Op op;
  Value left;
  Value right;
  const char* expected;
};

// Prints the case's label, so a failing parameter is shown by what it computes rather than as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.what;
}

class ValueArithmetic : public ::testing::TestWithParam<Case> {};

// In the Add table, a plain number on either side drops the unit (5 + 3kg and 3kg + 5 are both N
// 8), a percent on the right scales the left by one plus its fraction (100kg + 10% is 100 × 1.1 =
// 110.0 kg), a percent on the left is added as its fraction (10% + 100 is 100.1), and a right
// quantity of the same dimension is converted into the left's unit (1lb + 1kg is 1 + 1000 /
// 453.59237 ≈ 3.2046 lb).
TEST_P(ValueArithmetic, GivesKindAmountAndUnit) {
  const Case& c = GetParam();
  EXPECT_EQ(describe(apply(c.op, c.left, c.right)), c.expected) << c.what;
}

// Every cell of the "+" table, with the cross-unit rules through the base.
INSTANTIATE_TEST_SUITE_P(
    Add, ValueArithmetic,
    ::testing::Values(
        Case{"5 + 3", Op::Add, num("5"), num("3"), "N 8"},
        Case{"100 + 10%", Op::Add, num("100"), pct("0.1"), "N 110.0"},
        Case{"5 + 3kg", Op::Add, num("5"), qty("3", kilogram), "N 8"},
        Case{"10% + 100", Op::Add, pct("0.1"), num("100"), "N 100.1"},
        Case{"50% + 25%", Op::Add, pct("0.5"), pct("0.25"), "P 0.75"},
        Case{"10% + 2kg", Op::Add, pct("0.1"), qty("2", kilogram), "N 2.1"},
        Case{"3kg + 5", Op::Add, qty("3", kilogram), num("5"), "N 8"},
        Case{"100kg + 10%", Op::Add, qty("100", kilogram), pct("0.1"), "Q 110.0 kg"},
        Case{"$5 + $3", Op::Add, qty("5", dollar), qty("3", dollar), "Q 8 $"},
        Case{"1kg + 500g", Op::Add, qty("1", kilogram), qty("500", gram), "Q 1.5 kg"},
        Case{"500g + 1kg", Op::Add, qty("500", gram), qty("1", kilogram), "Q 1500 g"},
        Case{"1kg + 1lb", Op::Add, qty("1", kilogram), qty("1", pound), "Q 1.45359237 kg"},
        Case{"1lb + 1kg", Op::Add, qty("1", pound), qty("1", kilogram),
             "Q 3.2046226218487758072297380135 lb"},
        Case{"1km + 1m", Op::Add, qty("1", kilometre), qty("1", metre), "Q 1.001 km"},
        Case{"2.50g + 1g keeps the scale", Op::Add, qty("2.50", gram), qty("1", gram), "Q 3.50 g"},
        Case{"$5 + 5€", Op::Add, qty("5", dollar), qty("5", euro), "UnitMismatch $ ≠ €"},
        Case{"$5 + 1kg", Op::Add, qty("5", dollar), qty("1", kilogram), "UnitMismatch $ ≠ kg"},
        Case{"5kg + 3m", Op::Add, qty("5", kilogram), qty("3", metre), "UnitMismatch kg ≠ m"},
        Case{"max + 1", Op::Add, num(max_text), num("1"), "Overflow Overflow"},
        Case{"max + 10%: the sum overflows after the product", Op::Add, num(max_text), pct("0.1"),
             "Overflow Overflow"},
        Case{"max kg + 1g: no base amount", Op::Add, qty(max_text, kilogram), qty("1", gram),
             "Overflow Overflow"}));

// Subtraction follows addition: 100 - 10% is 100 × 0.9 = 90.0, a percent minus a number is a plain
// difference of the fraction (50% - 1 is -0.5), and 1mi - 1km first turns the kilometre into 1000
// / 1609.344 ≈ 0.62137 mi, leaving 0.37863 mi.
INSTANTIATE_TEST_SUITE_P(
    Subtract, ValueArithmetic,
    ::testing::Values(
        Case{"5 - 3", Op::Subtract, num("5"), num("3"), "N 2"},
        Case{"100 - 10%", Op::Subtract, num("100"), pct("0.1"), "N 90.0"},
        Case{"5 - 3kg", Op::Subtract, num("5"), qty("3", kilogram), "N 2"},
        Case{"50% - 1", Op::Subtract, pct("0.5"), num("1"), "N -0.5"},
        Case{"50% - 10%", Op::Subtract, pct("0.5"), pct("0.1"), "P 0.4"},
        Case{"50% - 1kg", Op::Subtract, pct("0.5"), qty("1", kilogram), "N -0.5"},
        Case{"3kg - 5", Op::Subtract, qty("3", kilogram), num("5"), "N -2"},
        Case{"$100 - 10%", Op::Subtract, qty("100", dollar), pct("0.1"), "Q 90.0 $"},
        Case{"5kg - 2kg", Op::Subtract, qty("5", kilogram), qty("2", kilogram), "Q 3 kg"},
        Case{"1kg - 500g", Op::Subtract, qty("1", kilogram), qty("500", gram), "Q 0.5 kg"},
        Case{"1mi - 1km", Op::Subtract, qty("1", mile), qty("1", kilometre),
             "Q 0.3786288077626660303825658156 mi"},
        Case{"5€ - 5£", Op::Subtract, qty("5", euro), qty("5", pound_sterling),
             "UnitMismatch € ≠ £"},
        Case{"1km - 1lb", Op::Subtract, qty("1", kilometre), qty("1", pound),
             "UnitMismatch km ≠ lb"},
        Case{"-max - 1", Op::Subtract, num("-79228162514264337593543950335"), num("1"),
             "Overflow Overflow"}));

// A number or percent times a quantity keeps the quantity's unit (10% of 5kg is 0.5 kg), two
// quantities of one unit give UnsupportedSquare, and two different units are a mismatch even
// within one dimension, as kg and g are not converted here. Two percents multiply as fractions
// into a plain number, 0.5 × 0.5 = 0.25.
INSTANTIATE_TEST_SUITE_P(
    Multiply, ValueArithmetic,
    ::testing::Values(
        Case{"3 * 4", Op::Multiply, num("3"), num("4"), "N 12"},
        Case{"50 * 20%", Op::Multiply, num("50"), pct("0.2"), "N 10.0"},
        Case{"3 * 2kg", Op::Multiply, num("3"), qty("2", kilogram), "Q 6 kg"},
        Case{"20% of 50", Op::Multiply, pct("0.2"), num("50"), "N 10.0"},
        Case{"50% * 50%", Op::Multiply, pct("0.5"), pct("0.5"), "N 0.25"},
        Case{"10% of 5kg", Op::Multiply, pct("0.1"), qty("5", kilogram), "Q 0.5 kg"},
        Case{"2kg * 3", Op::Multiply, qty("2", kilogram), num("3"), "Q 6 kg"},
        Case{"5kg * 10%", Op::Multiply, qty("5", kilogram), pct("0.1"), "Q 0.5 kg"},
        Case{"2kg * 3kg", Op::Multiply, qty("2", kilogram), qty("3", kilogram),
             "UnsupportedSquare kg² not supported"},
        Case{"$2 * $3", Op::Multiply, qty("2", dollar), qty("3", dollar),
             "UnsupportedSquare $² not supported"},
        Case{"2kg * 3g", Op::Multiply, qty("2", kilogram), qty("3", gram), "UnitMismatch kg ≠ g"},
        Case{"2m * 3$", Op::Multiply, qty("2", metre), qty("3", dollar), "UnitMismatch m ≠ $"},
        Case{"max * 10", Op::Multiply, num(max_text), num("10"), "Overflow Overflow"}));

// The quotient keeps at least the dividend's scale (6.0 / 2 is 3.0) but gains digits as needed (10
// / 4 is 2.5), and 1 / 3 stops at 28 decimal places. Dividing by a percent uses its fraction, 10 /
// 0.5 = 20, giving a plain number even for a quantity dividend; every quantity divisor here, same
// unit included, is expected to give a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Divide, ValueArithmetic,
    ::testing::Values(
        Case{"10 / 4", Op::Divide, num("10"), num("4"), "N 2.5"},
        Case{"6.0 / 2 keeps the dividend's scale", Op::Divide, num("6.0"), num("2"), "N 3.0"},
        Case{"10 / 50%", Op::Divide, num("10"), pct("0.5"), "N 20"},
        Case{"10 / 2kg", Op::Divide, num("10"), qty("2", kilogram), "N 5"},
        Case{"50% / 2", Op::Divide, pct("0.5"), num("2"), "N 0.25"},
        Case{"50% / 25%", Op::Divide, pct("0.5"), pct("0.25"), "N 2"},
        Case{"50% / 2kg", Op::Divide, pct("0.5"), qty("2", kilogram), "N 0.25"},
        Case{"10kg / 2", Op::Divide, qty("10", kilogram), num("2"), "Q 5 kg"},
        Case{"10kg / 50%", Op::Divide, qty("10", kilogram), pct("0.5"), "N 20"},
        Case{"10kg / 2kg", Op::Divide, qty("10", kilogram), qty("2", kilogram),
             "UnitMismatch kg ≠ kg"},
        Case{"10kg / 2g", Op::Divide, qty("10", kilogram), qty("2", gram), "UnitMismatch kg ≠ g"},
        Case{"1 / 3", Op::Divide, num("1"), num("3"), "N 0.3333333333333333333333333333"},
        Case{"max / 0.5", Op::Divide, num(max_text), num("0.5"), "Overflow Overflow"}));

// The floored remainder of the amounts as stored, always a plain number.
INSTANTIATE_TEST_SUITE_P(
    Modulo, ValueArithmetic,
    ::testing::Values(Case{"7 mod 3", Op::Modulo, num("7"), num("3"), "N 1"},
                      Case{"-7 mod 3", Op::Modulo, num("-7"), num("3"), "N 2"},
                      Case{"7 mod -3", Op::Modulo, num("7"), num("-3"), "N -2"},
                      Case{"7.5 mod 2", Op::Modulo, num("7.5"), num("2"), "N 1.5"},
                      Case{"7kg mod 2", Op::Modulo, qty("7", kilogram), num("2"), "N 1"},
                      Case{"7kg mod 2g ignores the units", Op::Modulo, qty("7", kilogram),
                           qty("2", gram), "N 1"},
                      Case{"50% mod 20%", Op::Modulo, pct("0.5"), pct("0.2"), "N 0.1"},
                      Case{"max mod 0.5: the quotient overflows", Op::Modulo, num(max_text),
                           num("0.5"), "Overflow Overflow"}));

// Each successful case gives a percent holding the ratio as a fraction: 50 of 200 is 0.25, and 5
// of 50% divides by 0.5 to give 10. Quantities of one dimension are compared through the base, so
// 500g of 2kg is 500 / 2000 = 0.25 and 1lb of 1kg is 453.59237 / 1000; currencies of different
// units and mixed dimensions are mismatches.
INSTANTIATE_TEST_SUITE_P(
    PercentOf, ValueArithmetic,
    ::testing::Values(
        Case{"50 as % of 200", Op::PercentOf, num("50"), num("200"), "P 0.25"},
        Case{"5 as % of 50%", Op::PercentOf, num("5"), pct("0.5"), "P 10"},
        Case{"5 as % of 10kg", Op::PercentOf, num("5"), qty("10", kilogram), "P 0.5"},
        Case{"50% as % of 2", Op::PercentOf, pct("0.5"), num("2"), "P 0.25"},
        Case{"10% as % of 50%", Op::PercentOf, pct("0.1"), pct("0.5"), "P 0.2"},
        Case{"10% as % of 2kg", Op::PercentOf, pct("0.1"), qty("2", kilogram), "P 0.05"},
        Case{"5kg as % of 10", Op::PercentOf, qty("5", kilogram), num("10"), "P 0.5"},
        Case{"5kg as % of 50%", Op::PercentOf, qty("5", kilogram), pct("0.5"), "P 10"},
        Case{"$5 as % of $20", Op::PercentOf, qty("5", dollar), qty("20", dollar), "P 0.25"},
        Case{"500g as % of 2kg", Op::PercentOf, qty("500", gram), qty("2", kilogram), "P 0.25"},
        Case{"1lb as a % of 1kg", Op::PercentOf, qty("1", pound), qty("1", kilogram),
             "P 0.45359237"},
        Case{"1kg as % of 1lb", Op::PercentOf, qty("1", kilogram), qty("1", pound),
             "P 2.2046226218487758072297380135"},
        Case{"1km as % of 1mi", Op::PercentOf, qty("1", kilometre), qty("1", mile),
             "P 0.6213711922373339696174341844"},
        Case{"$5 as % of 20€", Op::PercentOf, qty("5", dollar), qty("20", euro),
             "UnitMismatch $ ≠ €"},
        Case{"1kg as % of 1m", Op::PercentOf, qty("1", kilogram), qty("1", metre),
             "UnitMismatch kg ≠ m"},
        Case{"max as % of 0.5", Op::PercentOf, num(max_text), num("0.5"), "Overflow Overflow"}));

// One conversion: the value, the unit it goes into and the expected describe text.
struct ConvertCase {
  const char* what;
  Value value;
  Unit target;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const ConvertCase& c) {
  return out << c.what;
}

class Conversion : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Conversion, GoesThroughTheBaseUnit) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(describe(convert_value(c.value, c.target)), c.expected) << c.what;
}

// Conversion takes only quantities and only within mass or length: a number or percent is Invalid,
// and a currency fails even into its own unit ($5 in $). Amounts pass through grams or metres, so
// the largest kilogram or mile amount overflows on the way to the base, while the largest gram
// amount just divides by 1000 into kg.
INSTANTIATE_TEST_SUITE_P(
    ConvertValue, Conversion,
    ::testing::Values(
        ConvertCase{"5 in kg", num("5"), kilogram, "Invalid Invalid: source must be a quantity"},
        ConvertCase{"5% in kg", pct("0.05"), kilogram,
                    "Invalid Invalid: source must be a quantity"},
        ConvertCase{"1kg in lb", qty("1", kilogram), pound, "Q 2.2046226218487758072297380135 lb"},
        ConvertCase{"1lb in kg", qty("1", pound), kilogram, "Q 0.45359237 kg"},
        ConvertCase{"5lb in kg", qty("5", pound), kilogram, "Q 2.26796185 kg"},
        ConvertCase{"5kg in g", qty("5", kilogram), gram, "Q 5000 g"},
        ConvertCase{"5kg in kg", qty("5", kilogram), kilogram, "Q 5 kg"},
        ConvertCase{"2.50g in g", qty("2.50", gram), gram, "Q 2.50 g"},
        ConvertCase{"10km in mi", qty("10", kilometre), mile,
                    "Q 6.2137119223733396961743418436 mi"},
        ConvertCase{"1mi in km", qty("1", mile), kilometre, "Q 1.609344 km"},
        ConvertCase{"2mi in m", qty("2", mile), metre, "Q 3218.688 m"},
        ConvertCase{"3mi in km", qty("3", mile), kilometre, "Q 4.828032 km"},
        ConvertCase{"5000m in mi", qty("5000", metre), mile, "Q 3.1068559611866698480871709218 mi"},
        ConvertCase{"$5 in $", qty("5", dollar), dollar, "UnitMismatch $ ≠ $"},
        ConvertCase{"$5 in kg", qty("5", dollar), kilogram, "UnitMismatch $ ≠ kg"},
        ConvertCase{"5kg in ¥", qty("5", kilogram), yen, "UnitMismatch kg ≠ ¥"},
        ConvertCase{"5kg in m", qty("5", kilogram), metre, "UnitMismatch kg ≠ m"},
        ConvertCase{"max kg in g", qty(max_text, kilogram), gram, "Overflow Overflow"},
        ConvertCase{"max mi in m", qty(max_text, mile), metre, "Overflow Overflow"},
        ConvertCase{"max g in kg", qty(max_text, gram), kilogram,
                    "Q 79228162514264337593543950.335 kg"}));

TEST(BaseUnits, ToTheBaseMultipliesAndKeepsTheBaseUnitsScale) {
  EXPECT_EQ(describe(to_base(kilogram, dec("2"))), "2000");
  EXPECT_EQ(describe(to_base(gram, dec("2.50"))), "2.50");
  EXPECT_EQ(describe(to_base(pound, dec("1"))), "453.59237");
  EXPECT_EQ(describe(to_base(kilometre, dec("1.5"))), "1500.0");
  EXPECT_EQ(describe(to_base(metre, dec("2.50"))), "2.50");
  EXPECT_EQ(describe(to_base(mile, dec("2"))), "3218.688");
  EXPECT_EQ(describe(to_base(pound, dec("1000000000000000000000000000"))), "Overflow");
  EXPECT_EQ(describe(to_base(kilometre, dec(max_text))), "Overflow");
}

// A quotient that does not end is given to 29 significant digits, as 1000 / 453.59237 =
// 2.2046226218487758072297380135 and the largest amount turned into pounds both show.
TEST(BaseUnits, FromTheBaseDivides) {
  EXPECT_EQ(describe(from_base(kilogram, dec("1500"))), "1.5");
  EXPECT_EQ(describe(from_base(gram, dec("2.50"))), "2.50");
  EXPECT_EQ(describe(from_base(pound, dec("1000"))), "2.2046226218487758072297380135");
  EXPECT_EQ(describe(from_base(kilometre, dec("3218.688"))), "3.218688");
  EXPECT_EQ(describe(from_base(metre, dec("7"))), "7");
  EXPECT_EQ(describe(from_base(mile, dec("1000"))), "0.6213711922373339696174341844");
  EXPECT_EQ(describe(from_base(pound, dec(max_text))), "174668199366458341425681279.28");
}

}  // namespace
}  // namespace quillsum::notebook
