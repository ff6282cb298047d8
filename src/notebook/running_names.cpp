/*
 * Computes a block's sum and average, tagged with the kind its values share, both from a whole
 * list and incrementally through RunningBlock. It also decides when an undefined-name error should
 * be hidden while that name is still being typed. RunningBlock updates its count, its all-percent
 * flag and its first unit on each append, but only stores the amount. sum and average fold the
 * stored amounts into a mutable total on demand, in append order, and add nothing after the first
 * overflow. clear resets every field for the next block.
 */
#include "notebook/running_names.h"

#include <variant>

#include "notebook/name_characters.h"

namespace quillsum::notebook {

namespace {

bool is_name_char(char c) noexcept {
  return continues_name(static_cast<unsigned char>(c));
}

// The running total of step 2 of the sum; Overflow once an addition overflowed.
DecimalOpResult total_of(std::span<const Value> block) noexcept {
  // Starts from zero and adds in block order; the first overflowing addition returns its error at
  // once.
  DecimalNumber total{};
  for (const Value& value : block) {
    QUILLSUM_TRY(decimal_add_assign(total, value.amount));
  }
  return total;
}

// The count as an integer: scale 0, positive.
DecimalNumber count_as_decimal(std::uint64_t count) noexcept {
  return DecimalNumber::from_parts_unchecked(count, 0, false);
}

}  // namespace

BlockAggregate block_sum(std::span<const Value> block) {
  if (block.empty()) {
    return BlockAggregate::none();
  }
  const auto total = total_of(block);
  if (!total) {
    return BlockAggregate::overflowed();
  }
  return BlockAggregate::of(aggregate_kind(*total, block));
}

BlockAggregate block_average(std::span<const Value> block) {
  if (block.empty()) {
    return BlockAggregate::none();
  }
  const auto total = total_of(block);
  if (!total) {
    return BlockAggregate::overflowed();
  }
  // The division can overflow on its own, and that is reported the same way. Amounts 1 and 2 give
  // 3 / 2 = 1.5.
  const auto quotient = decimal_try_div(*total, count_as_decimal(block.size()));
  if (!quotient) {
    return BlockAggregate::overflowed();
  }
  return BlockAggregate::of(aggregate_kind(*quotient, block));
}

Value aggregate_kind(DecimalNumber amount, std::span<const Value> block) {
  // Percent is tested first, so a block of percentages is never tagged as a quantity.
  bool all_percent = true;
  for (const Value& value : block) {
    all_percent = all_percent && value.kind == ValueKind::Percent;
  }
  if (all_percent) {
    return Value::percent(amount);
  }
  const auto units = collect_quantity_units(block);
  // The sizes match only when every value is a Quantity; all units must then equal the first. For
  // example, 2kg and 3g give a plain Number.
  if (units.size() == block.size()) {
    bool same = true;
    for (const Unit& unit : units) {
      same = same && unit == units.front();
    }
    if (same) {
      return Value::quantity(amount, units.front());
    }
  }
  return Value::number(amount);
}

std::vector<Unit> collect_quantity_units(std::span<const Value> block) {
  std::vector<Unit> units;
  for (const Value& value : block) {
    if (value.kind == ValueKind::Quantity) {
      units.push_back(value.unit);
    }
  }
  return units;
}

void RunningBlock::append(const Value& value) {
  // The unit is taken only from the first value, and each later value is compared against it.
  if (count_ == 0) {
    first_unit_ = value.unit;
  }
  pending_.push_back(value.amount);
  ++count_;
  // Both flags can only go from true to false until clear.
  all_percent_ = all_percent_ && value.kind == ValueKind::Percent;
  all_same_quantity_ =
      all_same_quantity_ && value.kind == ValueKind::Quantity && value.unit == first_unit_;
}

void RunningBlock::clear() noexcept {
  pending_.clear();
  total_ = DecimalNumber{};
  overflow_ = false;
  count_ = 0;
  all_percent_ = true;
  all_same_quantity_ = true;
  first_unit_ = Unit{};
}

void RunningBlock::bring_total_up_to_date() const noexcept {
  // After an overflow, the remaining amounts are skipped, and later calls skip them too. pending_
  // is cleared either way, so no amount is ever added twice.
  for (const DecimalNumber amount : pending_) {
    if (overflow_) {
      break;
    }
    overflow_ = !decimal_add_assign(total_, amount).ok();
  }
  pending_.clear();
}

Value RunningBlock::with_shared_kind(DecimalNumber amount) const noexcept {
  // Same precedence as aggregate_kind: percent before quantity.
  if (all_percent_) {
    return Value::percent(amount);
  }
  if (all_same_quantity_) {
    return Value::quantity(amount, first_unit_);
  }
  return Value::number(amount);
}

BlockAggregate RunningBlock::sum() const noexcept {
  if (count_ == 0) {
    return BlockAggregate::none();
  }
  bring_total_up_to_date();
  if (overflow_) {
    return BlockAggregate::overflowed();
  }
  return BlockAggregate::of(with_shared_kind(total_));
}

BlockAggregate RunningBlock::average() const noexcept {
  if (count_ == 0) {
    return BlockAggregate::none();
  }
  bring_total_up_to_date();
  if (overflow_) {
    return BlockAggregate::overflowed();
  }
  // total_ now holds every appended amount, and count_ counts all of them.
  const auto quotient = decimal_try_div(total_, count_as_decimal(count_));
  if (!quotient) {
    return BlockAggregate::overflowed();
  }
  return BlockAggregate::of(with_shared_kind(*quotient));
}

bool ends_with_name_being_typed(std::string_view trimmed_code, std::string_view name) noexcept {
  if (trimmed_code.empty()) {
    return false;
  }
  // Walks back over the trailing run of name characters.
  std::size_t start = trimmed_code.size();
  while (start > 0 && is_name_char(trimmed_code[start - 1])) {
    --start;
  }
  // Fails when the code ends in no name character, or when the run begins with a character that
  // cannot start a name.
  if (start == trimmed_code.size() ||
      !starts_name(static_cast<unsigned char>(trimmed_code[start]))) {
    return false;
  }
  // Only a suffix test: name may be shorter than the trailing run.
  return trimmed_code.ends_with(name);
}

bool hide_undefined_name_while_typing(const EvalError& error, std::string_view trimmed_code,
                                      bool being_typed) {
  if (!being_typed) {
    return false;
  }
  // get_if yields null for every other error alternative.
  const auto* undefined = std::get_if<eval_error::UndefinedName>(&error);
  return undefined != nullptr && ends_with_name_being_typed(trimmed_code, undefined->name);
}

}  // namespace quillsum::notebook
