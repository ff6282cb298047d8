#pragma once

#include <cstdint>

#include "notebook/decimal.h"
#include "notebook/eval_error.h"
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

// A mass or length amount to and from the base unit of its category (see
// is_base_unit), by the unit table's factor; the base unit's own amount is
// kept as it is, scale and all. To the base may overflow; from it never does.
DecimalOpResult to_base(Unit unit, DecimalNumber amount);
DecimalOpResult from_base(Unit unit, DecimalNumber amount);

}  // namespace quillsum::notebook
