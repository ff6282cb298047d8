#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/eval_error.h"
#include "notebook/value.h"

namespace quillsum::notebook {

// The names a line reads besides its variables: the last value above it, and
// the sum and the average of its block. The page completes them by these.
inline constexpr std::string_view prev_name = "prev";
inline constexpr std::string_view sum_name = "sum";
inline constexpr std::string_view average_name = "average";

// The sum or the average of a block: absent for an empty block; Overflow when
// the block's amounts, added in block order, leave the decimal range.
struct BlockAggregate {
  std::optional<Value> value;
  bool overflow = false;

  static BlockAggregate none() noexcept { return {}; }
  static BlockAggregate of(Value value) noexcept { return {value, false}; }
  static BlockAggregate overflowed() noexcept { return {std::nullopt, true}; }
  bool present() const noexcept { return value.has_value() || overflow; }

  friend bool operator==(const BlockAggregate&, const BlockAggregate&) = default;
};

// The total of the block's amounts in block order, with no conversion, and the
// kind the values share (aggregate_kind).
BlockAggregate block_sum(std::span<const Value> block);

// The sum divided by the number of values, with the kind the values share.
BlockAggregate block_average(std::span<const Value> block);

// A Percent when every value is one; a Quantity when every value is a
// Quantity of the first value's unit; else a plain Number. The block is not empty.
Value aggregate_kind(DecimalNumber amount, std::span<const Value> block);

// The unit of every Quantity of the list, in order.
std::vector<Unit> collect_quantity_units(std::span<const Value> block);

// The block as the notebook run keeps it: the count and the shared kind are
// carried from one value to the next, and the amounts are added up, in block
// order, only when sum or average is first asked for (most blocks never
// are), so that both answer exactly as block_sum and block_average of the
// whole list.
class RunningBlock {
 public:
  void append(const Value& value);
  // Keeps the room of the amounts for the next block.
  void clear() noexcept;

  bool empty() const noexcept { return count_ == 0; }
  std::uint64_t size() const noexcept { return count_; }

  BlockAggregate sum() const noexcept;
  BlockAggregate average() const noexcept;

 private:
  Value with_shared_kind(DecimalNumber amount) const noexcept;
  // Adds the amounts not yet in the total.
  void bring_total_up_to_date() const noexcept;

  // The total so far and the amounts appended since; a question for the
  // total moves them in, which changes no answer.
  mutable DecimalNumber total_{};
  mutable bool overflow_ = false;
  mutable std::vector<DecimalNumber> pending_;
  std::uint64_t count_ = 0;
  bool all_percent_ = true;
  bool all_same_quantity_ = true;
  Unit first_unit_{};
};

// True when the error is an undefined name that the user is still typing at
// the end of the line being typed: the trimmed code ends in a run of ASCII
// letters, digits and "_" that starts with a letter or "_", and the code ends
// with the name.
bool hide_undefined_name_while_typing(const EvalError& error, std::string_view trimmed_code,
                                      bool being_typed);

// The test of the code alone, for a name known to be undefined.
bool ends_with_name_being_typed(std::string_view trimmed_code, std::string_view name) noexcept;

}  // namespace quillsum::notebook
