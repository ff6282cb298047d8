#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/parse_error.h"
#include "notebook/result.h"

namespace quillsum::notebook {

// A token's texts are slices of the code it was read from, which must
// outlive it; every token is trivially copied and dropped.
namespace token {
struct Number {
  DecimalNumber amount;
  friend bool operator==(const Number&, const Number&) = default;
};
// A number with a unit or currency text written against it, before or after.
struct NumberWithUnit {
  std::string_view unit;  // as written, not looked up
  DecimalNumber amount;
  friend bool operator==(const NumberWithUnit&, const NumberWithUnit&) = default;
};
struct Ident {
  std::string_view name;
  friend bool operator==(const Ident&, const Ident&) = default;
};
// clang-format off
struct Plus { friend bool operator==(Plus, Plus) = default; };
struct Minus { friend bool operator==(Minus, Minus) = default; };
struct Star { friend bool operator==(Star, Star) = default; };
struct Slash { friend bool operator==(Slash, Slash) = default; };
struct Percent { friend bool operator==(Percent, Percent) = default; };
struct Equals { friend bool operator==(Equals, Equals) = default; };
struct LeftParen { friend bool operator==(LeftParen, LeftParen) = default; };
struct RightParen { friend bool operator==(RightParen, RightParen) = default; };
struct End { friend bool operator==(End, End) = default; };
// clang-format on
}  // namespace token

using Token = std::variant<token::Number, token::NumberWithUnit, token::Ident, token::Plus,
                           token::Minus, token::Star, token::Slash, token::Percent, token::Equals,
                           token::LeftParen, token::RightParen, token::End>;

// "+", "(", "end of input", an identifier's text, or a number normalised and
// written by decimal_fmt with its unit text (if any) directly after it.
std::string token_text(const Token& token);

using TokenizeResult = Result<std::vector<Token>, ParseError>;

// The tokens of the code in source order, ending with exactly one End; or
// UnexpectedChar / InvalidNumber for the first character or literal that
// makes no token.
TokenizeResult tokenize_line(std::string_view code);
// The same into the caller's list, which is emptied first; the failure, if any.
Result<void, ParseError> tokenize_line_into(std::string_view code, std::vector<Token>& tokens);

}  // namespace quillsum::notebook
