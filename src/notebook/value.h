#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "notebook/decimal.h"

namespace quillsum::notebook {

enum class UnitCategory : std::uint8_t { Currency, Mass, Length };

// A unit: its category and its index within it (see unit_table).
struct Unit {
  UnitCategory category = UnitCategory::Currency;
  std::uint8_t index = 0;

  friend constexpr bool operator==(const Unit&, const Unit&) = default;
};

namespace units {
inline constexpr Unit dollar{UnitCategory::Currency, 0};
inline constexpr Unit euro{UnitCategory::Currency, 1};
inline constexpr Unit pound_sterling{UnitCategory::Currency, 2};
inline constexpr Unit yen{UnitCategory::Currency, 3};
inline constexpr Unit kilogram{UnitCategory::Mass, 0};
inline constexpr Unit gram{UnitCategory::Mass, 1};
inline constexpr Unit pound{UnitCategory::Mass, 2};
inline constexpr Unit kilometre{UnitCategory::Length, 0};
inline constexpr Unit metre{UnitCategory::Length, 1};
inline constexpr Unit mile{UnitCategory::Length, 2};
}  // namespace units

struct UnitInfo {
  Unit unit;
  std::string_view name;  // UTF-8, exact and case-sensitive
  // Factor to the base unit (gram, metre) as decimal text; empty for currencies,
  // which are never converted.
  std::string_view factor_to_base;
};

inline constexpr std::array<UnitInfo, 10> unit_table{{
    {units::dollar, "$", ""},
    {units::euro, "\xe2\x82\xac", ""},
    {units::pound_sterling, "\xc2\xa3", ""},
    {units::yen, "\xc2\xa5", ""},
    {units::kilogram, "kg", "1000"},
    {units::gram, "g", "1"},
    {units::pound, "lb", "453.59237"},
    {units::kilometre, "km", "1000"},
    {units::metre, "m", "1"},
    {units::mile, "mi", "1609.344"},
}};

// Exact byte comparison with the names of the unit table; nothing is trimmed
// or case-folded. Absent when the text names no unit.
std::optional<Unit> parse_unit(std::string_view text) noexcept;

// The unit's name from the unit table; empty for a unit not in it.
std::string_view unit_name(Unit unit) noexcept;

enum class ValueKind : std::uint8_t { Number, Percent, Quantity };

// An amount tagged with its meaning. A Percent holds its fraction (50% is
// 0.5); a Quantity holds its amount in its own unit, never converted. The unit
// is without meaning for the other kinds (the factories leave it default).
struct Value {
  ValueKind kind = ValueKind::Number;
  Unit unit{};
  DecimalNumber amount{};

  static constexpr Value number(DecimalNumber amount) noexcept {
    return Value{ValueKind::Number, Unit{}, amount};
  }
  static constexpr Value percent(DecimalNumber fraction) noexcept {
    return Value{ValueKind::Percent, Unit{}, fraction};
  }
  static constexpr Value quantity(DecimalNumber amount, Unit unit) noexcept {
    return Value{ValueKind::Quantity, unit, amount};
  }

  // Identity of kind, unit and amount representation (see DecimalNumber).
  friend constexpr bool operator==(const Value&, const Value&) = default;
};

// Test output.
std::ostream& operator<<(std::ostream& out, const Unit& unit);
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace quillsum::notebook
