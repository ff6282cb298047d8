/*
 * Turns a ParseError into its display text: fixed wording for the two errors without a payload,
 * the stored text for token and number errors, and the character alone for an unexpected
 * character.
 */
#include "notebook/parse_error.h"

#include "notebook/unicode.h"

namespace quillsum::notebook {

std::string parse_error_display(const ParseError& error) {
  struct Display {
    std::string operator()(parse_error::ExpectedExpression) const {
      return "Expected an expression";
    }
    std::string operator()(const parse_error::UnexpectedToken& e) const { return e.text; }
    std::string operator()(parse_error::UnexpectedChar e) const {
      std::string text;
      append_utf8(text, e.character);
      return text;
    }
    std::string operator()(const parse_error::InvalidNumber& e) const { return e.text; }
    std::string operator()(parse_error::MissingCloseParen) const { return "Missing )"; }
  };
  // std::visit calls the overload for the active alternative, so every ParseError alternative
  // needs an operator() here or this does not compile.
  return std::visit(Display{}, error);
}

}  // namespace quillsum::notebook
