/*
 * Looks up units in unit_table by name and names by unit, and prints units and values for tests.
 * Both lookups scan the table in order and return the first match.
 */
#include "notebook/value.h"

#include <ostream>

namespace quillsum::notebook {

std::optional<Unit> parse_unit(std::string_view text) noexcept {
  for (const UnitInfo& info : unit_table) {
    // Exact bytes only: "KG" finds nothing.
    if (info.name == text) {
      return info.unit;
    }
  }
  return std::nullopt;
}

std::string_view unit_name(Unit unit) noexcept {
  for (const UnitInfo& info : unit_table) {
    if (info.unit == unit) {
      return info.name;
    }
  }
  return {};
}

std::ostream& operator<<(std::ostream& out, const Unit& unit) {
  const std::string_view name = unit_name(unit);
  // A unit absent from the table prints its category and index numbers instead.
  if (name.empty()) {
    return out << "unit(" << static_cast<int>(unit.category) << ", " << static_cast<int>(unit.index)
               << ")";
  }
  return out << name;
}

std::ostream& operator<<(std::ostream& out, const Value& value) {
  switch (value.kind) {
    case ValueKind::Number:
      return out << "Number " << value.amount;
    case ValueKind::Percent:
      return out << "Percent " << value.amount;
    case ValueKind::Quantity:
      return out << "Quantity " << value.amount << " " << value.unit;
  }
  // Reached only for a kind outside the enumerators.
  return out;
}

}  // namespace quillsum::notebook
