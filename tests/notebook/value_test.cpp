/*
 * Checks the unit and value layer. parse_unit must accept only exact, case-sensitive names, and
 * every unit_table entry must round-trip through unit_name and parse_unit. Each conversion factor
 * must be an exact decimal string with a known scale, and the Value factories must set kind, unit
 * and amount.
 */
#include "notebook/value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillsum::notebook {
namespace {

TEST(ParseUnit, Table) {
  struct Case {
    std::string text;
    std::optional<Unit> expected;
  };
  // The rejected inputs cover case changes, plurals, surrounding spaces, a cut-short multi-byte
  // symbol and a trailing NUL, so parse_unit compares the whole string as given, with no trimming
  // or case folding.
  const std::vector<Case> cases = {
      {"$", units::dollar},
      {"\xe2\x82\xac", units::euro},
      {"\xc2\xa3", units::pound_sterling},
      {"\xc2\xa5", units::yen},
      {"kg", Unit{UnitCategory::Mass, 0}},
      {"g", Unit{UnitCategory::Mass, 1}},
      {"lb", Unit{UnitCategory::Mass, 2}},
      {"km", Unit{UnitCategory::Length, 0}},
      {"m", Unit{UnitCategory::Length, 1}},
      {"mi", Unit{UnitCategory::Length, 2}},
      {"KG", std::nullopt},
      {"Kg", std::nullopt},
      {"kgs", std::nullopt},
      {"lbs", std::nullopt},
      {"M", std::nullopt},
      {"", std::nullopt},
      {"\xe2\x82\xac ", std::nullopt},
      {" kg", std::nullopt},
      {"\xe2\x82", std::nullopt},
      {std::string("kg\0", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_unit(c.text), c.expected);
  }
}

TEST(UnitName, EveryUnitOfTheTableRoundTripsThroughItsName) {
  for (const UnitInfo& info : unit_table) {
    SCOPED_TRACE(info.name);
    EXPECT_EQ(unit_name(info.unit), info.name);
    EXPECT_EQ(parse_unit(info.name), info.unit);
  }
  // The sizes are byte counts of the UTF-8 names (3, 2, 2), so names are stored as UTF-8 bytes,
  // not code points.
  EXPECT_EQ(unit_name(units::euro).size(), 3U);
  EXPECT_EQ(unit_name(units::pound_sterling).size(), 2U);
  EXPECT_EQ(unit_name(units::yen).size(), 2U);
  // An index with no entry in the table gives an empty name instead of failing.
  EXPECT_EQ(unit_name(Unit{UnitCategory::Mass, 7}), "");
}

TEST(UnitTable, FactorsAreTheExactDecimals) {
  struct Case {
    Unit unit;
    std::string factor;
    std::uint32_t scale;
  };
  const std::vector<Case> cases = {
      {units::kilogram, "1000", 0},  {units::gram, "1", 0},  {units::pound, "453.59237", 5},
      {units::kilometre, "1000", 0}, {units::metre, "1", 0}, {units::mile, "1609.344", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(unit_name(c.unit));
    const UnitInfo* info = nullptr;
    // A linear search keeps the last matching entry; ASSERT_NE ends the case if the table lacks
    // the unit.
    for (const UnitInfo& entry : unit_table) {
      if (entry.unit == c.unit) {
        info = &entry;
      }
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->factor_to_base, c.factor);
    const std::optional<DecimalNumber> parsed = decimal_parse(info->factor_to_base);
    ASSERT_TRUE(parsed.has_value());
    // Scale is the count of digits after the point: "453.59237" gives 5, "1609.344" gives 3, and
    // "1000" gives 0.
    EXPECT_EQ(parsed->scale(), c.scale);
  }
  for (const UnitInfo& entry : unit_table) {
    if (entry.unit.category == UnitCategory::Currency) {
      // Currencies carry no conversion factor, so their factor_to_base is empty.
      EXPECT_TRUE(entry.factor_to_base.empty()) << entry.name;
    }
  }
}

TEST(Value, FactoriesSetKindUnitAndAmount) {
  const DecimalNumber half = *decimal_parse("0.5");
  EXPECT_EQ(Value::number(half).kind, ValueKind::Number);
  EXPECT_EQ(Value::percent(half).kind, ValueKind::Percent);
  const Value q = Value::quantity(half, units::mile);
  EXPECT_EQ(q.kind, ValueKind::Quantity);
  EXPECT_EQ(q.unit, units::mile);
  EXPECT_EQ(q.amount, half);
  // The same amount in another unit compares unequal, so Value equality includes the unit.
  EXPECT_NE(Value::quantity(half, units::kilometre), q);
}

}  // namespace
}  // namespace quillsum::notebook
