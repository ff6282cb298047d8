/*
 * Turns a failed decimal step into the evaluator's error type, and renders each evaluator error as
 * its line's message by visiting the variant with one overload per alternative.
 */
#include "notebook/eval_error.h"

namespace quillsum::notebook {

EvalError decimal_failure(DecimalError error) {
  // Any decimal error other than DivisionByZero becomes Overflow.
  if (error == DecimalError::DivisionByZero) {
    return eval_error::DivisionByZero{};
  }
  return eval_error::Overflow{};
}

std::string eval_error_display(const EvalError& error) {
  struct Display {
    // Undefined names, undefined functions and invalid arguments show only the name they carry.
    std::string operator()(const eval_error::UndefinedName& e) const { return e.name; }
    std::string operator()(eval_error::DivisionByZero) const { return "Division by 0"; }
    std::string operator()(const eval_error::UndefinedFunction& e) const { return e.name; }
    std::string operator()(const eval_error::InvalidArgument& e) const { return e.function; }
    std::string operator()(const eval_error::UnitMismatch& e) const {
      std::string text{unit_name(e.left)};
      text += " \xe2\x89\xa0 ";  // U+2260 NOT EQUAL TO between blanks
      text += unit_name(e.right);
      return text;
    }
    std::string operator()(const eval_error::Invalid& e) const { return "Invalid: " + e.text; }
    std::string operator()(const eval_error::UnsupportedSquare& e) const {
      std::string text{unit_name(e.unit)};
      text += "\xc2\xb2 not supported";  // U+00B2 SUPERSCRIPT TWO
      return text;
    }
    std::string operator()(eval_error::Overflow) const { return "Overflow"; }
  };
  // std::visit needs an overload in Display for every alternative, so a new EvalError member needs
  // one here.
  return std::visit(Display{}, error);
}

}  // namespace quillsum::notebook
