#pragma once

#include <string>
#include <variant>

namespace quillsum::notebook {

// Why a line does not parse. The lexer raises UnexpectedChar and InvalidNumber,
// the parser the other three.
namespace parse_error {
struct ExpectedExpression {
  friend bool operator==(ExpectedExpression, ExpectedExpression) = default;
};
// The token_text of the token found where it did not fit.
struct UnexpectedToken {
  std::string text;
  friend bool operator==(const UnexpectedToken&, const UnexpectedToken&) = default;
};
struct UnexpectedChar {
  char32_t character;
  friend bool operator==(UnexpectedChar, UnexpectedChar) = default;
};
struct InvalidNumber {
  std::string text;
  friend bool operator==(const InvalidNumber&, const InvalidNumber&) = default;
};
struct MissingCloseParen {
  friend bool operator==(MissingCloseParen, MissingCloseParen) = default;
};
}  // namespace parse_error

using ParseError = std::variant<parse_error::ExpectedExpression, parse_error::UnexpectedToken,
                                parse_error::UnexpectedChar, parse_error::InvalidNumber,
                                parse_error::MissingCloseParen>;

// "Expected an expression", "Missing )", or the payload's text alone.
std::string parse_error_display(const ParseError& error);

}  // namespace quillsum::notebook
