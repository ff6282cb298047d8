#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "notebook/decimal.h"
#include "notebook/unicode.h"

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

inline constexpr auto unit_table = std::to_array<UnitInfo>({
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
});

// What the rest of the engine knows of the units, read from the table.

// The currency signs: the names of the table's currencies, one code point each.
inline constexpr auto currency_signs = [] {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const UnitInfo& info : unit_table) {
      n += info.unit.category == UnitCategory::Currency ? 1 : 0;
    }
    return n;
  }();
  std::array<char32_t, count> signs{};
  std::size_t next = 0;
  for (const UnitInfo& info : unit_table) {
    if (info.unit.category == UnitCategory::Currency) {
      signs[next++] = first_code_point(info.name);
    }
  }
  return signs;
}();

constexpr bool is_currency_sign(char32_t c) noexcept {
  for (const char32_t sign : currency_signs) {
    if (sign == c) {
      return true;
    }
  }
  return false;
}

// Whether some unit's name begins with the ASCII letter c.
constexpr bool starts_unit_name(char32_t c) noexcept {
  for (const UnitInfo& info : unit_table) {
    if (info.unit.category != UnitCategory::Currency && first_code_point(info.name) == c) {
      return true;
    }
  }
  return false;
}

// The unit every other of its category converts through: the one whose factor is 1.
constexpr bool is_base_unit(Unit unit) noexcept {
  for (const UnitInfo& info : unit_table) {
    if (info.unit == unit) {
      return info.factor_to_base == "1";
    }
  }
  return false;
}

namespace unit_table_checks {
// A currency is named by its sign alone, which the lexer reads as one
// character, and is never converted; every other unit has an ASCII name, a
// factor, and exactly one base unit in its category.
constexpr bool units_are_as_the_engine_reads_them() {
  for (const UnitInfo& info : unit_table) {
    if (info.name.empty()) {
      return false;
    }
    const auto lead = static_cast<unsigned char>(info.name[0]);
    if (info.unit.category == UnitCategory::Currency) {
      if (utf8_sequence_length(lead) != info.name.size() || !info.factor_to_base.empty()) {
        return false;
      }
      continue;
    }
    int bases = 0;
    for (const UnitInfo& other : unit_table) {
      bases += other.unit.category == info.unit.category && is_base_unit(other.unit) ? 1 : 0;
    }
    if (lead >= 0x80 || info.factor_to_base.empty() || bases != 1) {
      return false;
    }
  }
  return true;
}
static_assert(units_are_as_the_engine_reads_them());
}  // namespace unit_table_checks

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
