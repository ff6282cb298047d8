#pragma once

#include <cstdint>

#include "notebook/decimal.h"
#include "notebook/evaluator.h"
#include "notebook/value.h"

namespace quillsum::notebook {

// The infix operators on two values, by the kinds of the two. Divide, Modulo
// and PercentOf expect a right amount that is not zero (the evaluator tests it
// first). Any decimal step that overflows gives eval_error::Overflow.

// "+" and "-": a percentage on the right applies to the left amount
// (100 + 10% is 110); compatible quantities meet in the left unit.
EvalResult add_values(const Value& left, const Value& right);
EvalResult subtract_values(const Value& left, const Value& right);
// "*" and "of": at most one side may be a quantity.
EvalResult multiply_values(const Value& left, const Value& right);
// "/": a quantity divided by a quantity is always a unit mismatch.
EvalResult divide_values(const Value& left, const Value& right);
// "mod": the floored remainder of the two amounts as stored, a plain number.
EvalResult modulo_values(const Value& left, const Value& right);
// "as % of": the left value as a percentage of the right one.
EvalResult percent_of_values(const Value& left, const Value& right);
// "in": a mass or length quantity in another unit of its category.
EvalResult convert_value(const Value& value, Unit target);

// Mass and length to and from their base units (gram, metre), by the unit's
// index within its category. To the base may overflow; from it never does.
DecimalOpResult mass_to_grams(std::uint8_t index, DecimalNumber amount);
DecimalOpResult mass_from_grams(std::uint8_t index, DecimalNumber grams);
DecimalOpResult length_to_metres(std::uint8_t index, DecimalNumber amount);
DecimalOpResult length_from_metres(std::uint8_t index, DecimalNumber metres);

}  // namespace quillsum::notebook
