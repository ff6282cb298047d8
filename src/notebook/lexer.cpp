#include "notebook/lexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "notebook/name_characters.h"
#include "notebook/unicode.h"
#include "notebook/value.h"

namespace quillsum::notebook {

namespace {

constexpr bool is_ascii_digit(char32_t c) noexcept {
  return c >= U'0' && c <= U'9';
}

// The rules of the lexer, one predicate each; the table below holds their
// answers for ASCII so that the common character costs one load.

// A suffix begins where a unit's name can; "b" begins one too, though no unit
// does, so that 5b reads as an unknown unit rather than a number and a name.
constexpr bool rule_starts_unit_suffix(char32_t c) noexcept {
  return starts_unit_name(c) || c == U'b' || is_currency_sign(c);
}

constexpr bool rule_continues_unit_suffix(char32_t c) noexcept {
  return continues_name(c) || is_currency_sign(c);
}

enum CharClass : std::uint8_t {
  digit = 1U << 0U,
  starts_ident = 1U << 1U,
  continues_ident = 1U << 2U,
  starts_unit_suffix = 1U << 3U,
  continues_unit_suffix = 1U << 4U,
  white_space = 1U << 5U,
  currency_sign = 1U << 6U,
};

constexpr auto ascii_classes = [] {
  std::array<std::uint8_t, 128> classes{};
  for (char32_t c = 0; c < classes.size(); ++c) {
    const auto set = [&](bool on, CharClass bit) {
      if (on) {
        classes[c] |= bit;
      }
    };
    set(is_ascii_digit(c), digit);
    set(starts_name(c), starts_ident);
    set(continues_name(c), continues_ident);
    set(rule_starts_unit_suffix(c), starts_unit_suffix);
    set(rule_continues_unit_suffix(c), continues_unit_suffix);
    set(is_white_space(c), white_space);
    set(is_currency_sign(c), currency_sign);
  }
  return classes;
}();

// Whether the character is of the class; beyond ASCII only White_Space and
// the currency signs (which also start and continue a unit suffix) are.
constexpr bool is_of(char32_t c, CharClass bit) noexcept {
  if (c < 0x80) {
    return (ascii_classes[c] & bit) != 0;
  }
  if (bit == white_space) {
    return is_white_space(c);
  }
  constexpr auto signs = starts_unit_suffix | continues_unit_suffix | currency_sign;
  return (bit & signs) != 0 && is_currency_sign(c);
}

// What the lexer does at a byte where a token may start.
enum class ByteKind : std::uint8_t {
  Other,     // no token starts here
  Space,     // ASCII white space, skipped
  Operator,  // + - * / % = ( )
  Ident,
  Number,  // a digit, "." or ","
  Sign,    // an ASCII currency sign
  Wide,    // the first byte of a character beyond ASCII, or a malformed one
};

constexpr bool is_operator_char(char32_t c) noexcept {
  return c == U'+' || c == U'-' || c == U'*' || c == U'/' || c == U'%' || c == U'=' || c == U'(' ||
         c == U')';
}

constexpr auto byte_kinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (char32_t c = 0; c < kinds.size(); ++c) {
    ByteKind& kind = kinds[c];
    if (c >= 0x80) {
      kind = ByteKind::Wide;
    } else if (is_operator_char(c)) {
      kind = ByteKind::Operator;
    } else if (is_of(c, white_space)) {
      kind = ByteKind::Space;
    } else if (is_of(c, starts_ident)) {
      kind = ByteKind::Ident;
    } else if (is_of(c, digit) || c == U'.' || c == U',') {
      kind = ByteKind::Number;
    } else if (is_of(c, currency_sign)) {
      kind = ByteKind::Sign;
    }
  }
  return kinds;
}();

// Whether a byte continues a name: only ASCII bytes do.
constexpr bool continues_ident_byte(char byte) noexcept {
  const auto b = static_cast<unsigned char>(byte);
  return b < 0x80 && (ascii_classes[b] & continues_ident) != 0;
}

// The character at byte `at` (< code.size()); malformed UTF-8 reads as U+FFFD.
DecodedChar char_at(std::string_view code, std::size_t at) noexcept {
  const auto byte = static_cast<unsigned char>(code[at]);
  return byte < 0x80U ? DecodedChar{byte, 1} : decode_utf8_at(code, at);
}

// Moves `at` past the characters of the class.
void skip_class(std::string_view code, std::size_t& at, CharClass bit) noexcept {
  while (at < code.size()) {
    const DecodedChar c = char_at(code, at);
    if (!is_of(c.value, bit)) {
      return;
    }
    at += c.length;
  }
}

// Digits alone, which are always ASCII.
void skip_digits(std::string_view code, std::size_t& at) noexcept {
  while (at < code.size() && is_ascii_digit(static_cast<unsigned char>(code[at]))) {
    ++at;
  }
}

// A number literal as read: its amount and the unit suffix, empty when none.
// The suffix is a slice of the code, valid UTF-8 since each of its
// characters was decoded as one the suffix accepts.
struct NumberLexeme {
  DecimalNumber amount;
  std::string_view unit;
};

// Why a literal makes no token, as slices of the code: trivially copied on
// the way out of the scan, and made into the line's ParseError only when the
// line fails.
struct NumberFault {
  enum class Kind : std::uint8_t {
    NoDigit,        // a "." or "," alone
    Unreadable,     // digits that make no number; `text` is the literal as written
    LoneSign,       // a currency sign with no number after it
    UnitBothSides,  // a number with a sign before and a unit after; `text` is the sign
  };
  Kind kind;
  std::string_view text;
  char32_t sign = 0;

  ParseError to_error() const {
    switch (kind) {
      case Kind::NoDigit:
        return parse_error::InvalidNumber{"."};
      case Kind::Unreadable: {
        // The literal as read: a decimal comma stands as a point.
        std::string read(text);
        std::replace(read.begin(), read.end(), ',', '.');
        return parse_error::InvalidNumber{std::move(read)};
      }
      case Kind::LoneSign:
        return parse_error::UnexpectedChar{sign};
      case Kind::UnitBothSides:
        break;
    }
    return parse_error::InvalidNumber{std::string(text)};
  }
};

using ScanResult = Result<NumberLexeme, NumberFault>;

// From byte `at`, where an ASCII digit, "." or "," stands; leaves `at` at the
// first character not taken.
ScanResult scan_number(std::string_view code, std::size_t& at) {
  const std::size_t start = at;
  skip_digits(code, at);
  std::size_t digits = at - start;
  std::size_t comma_at = std::string_view::npos;
  if (at < code.size() && (code[at] == '.' || code[at] == ',')) {
    if (code[at] == ',') {
      comma_at = at - start;
    }
    ++at;
    const std::size_t fraction_start = at;
    skip_digits(code, at);
    digits += at - fraction_start;
  }
  if (digits == 0) {
    return NumberFault{NumberFault::Kind::NoDigit, {}};
  }

  const std::string_view written = code.substr(start, at - start);
  std::optional<DecimalNumber> amount;
  if (comma_at == std::string_view::npos) {
    amount = decimal_parse(written);
  } else {
    std::string with_point(written);
    with_point[comma_at] = '.';
    amount = decimal_parse(with_point);
  }
  if (!amount) {
    return NumberFault{NumberFault::Kind::Unreadable, written};
  }

  if (at == code.size()) {
    return NumberLexeme{*amount, {}};
  }
  const DecodedChar first = char_at(code, at);
  if (!is_of(first.value, starts_unit_suffix)) {
    return NumberLexeme{*amount, {}};
  }
  const std::size_t unit_start = at;
  at += first.length;
  skip_class(code, at, continues_unit_suffix);
  return NumberLexeme{*amount, code.substr(unit_start, at - unit_start)};
}

// From the currency sign at byte `at`. A sign with no digit or "." after it
// fails on the sign itself; a number with a unit on both sides fails as the
// sign alone.
ScanResult scan_currency_prefix(std::string_view code, std::size_t& at) {
  const DecodedChar sign = char_at(code, at);
  const std::string_view sign_text = code.substr(at, sign.length);
  at += sign.length;
  if (at == code.size() ||
      !(is_ascii_digit(static_cast<unsigned char>(code[at])) || code[at] == '.')) {
    return NumberFault{NumberFault::Kind::LoneSign, sign_text, sign.value};
  }
  ScanResult number = scan_number(code, at);
  if (number) {
    if (!number->unit.empty()) {
      return NumberFault{NumberFault::Kind::UnitBothSides, sign_text};
    }
    number->unit = sign_text;
  }
  return number;
}

Token number_token(const NumberLexeme& lexeme) noexcept {
  if (lexeme.unit.empty()) {
    return token::Number{lexeme.amount};
  }
  return token::NumberWithUnit{lexeme.unit, lexeme.amount};
}

// Appends the scanned number's token; on a failure, empties the list and
// gives the line's error.
Result<void, ParseError> append_scanned(const ScanResult& scanned, std::vector<Token>& tokens) {
  if (!scanned) {
    tokens.clear();
    return scanned.error().to_error();
  }
  tokens.push_back(number_token(*scanned));
  return {};
}

// Appends the token of an operator character; false for any other byte.
bool append_operator(char byte, std::vector<Token>& tokens) {
  switch (byte) {
    case '+':
      tokens.emplace_back(std::in_place_type<token::Plus>);
      return true;
    case '-':
      tokens.emplace_back(std::in_place_type<token::Minus>);
      return true;
    case '*':
      tokens.emplace_back(std::in_place_type<token::Star>);
      return true;
    case '/':
      tokens.emplace_back(std::in_place_type<token::Slash>);
      return true;
    case '%':
      tokens.emplace_back(std::in_place_type<token::Percent>);
      return true;
    case '=':
      tokens.emplace_back(std::in_place_type<token::Equals>);
      return true;
    case '(':
      tokens.emplace_back(std::in_place_type<token::LeftParen>);
      return true;
    case ')':
      tokens.emplace_back(std::in_place_type<token::RightParen>);
      return true;
    default:
      return false;
  }
}

}  // namespace

TokenizeResult tokenize_line(std::string_view code) {
  std::vector<Token> tokens;
  QUILLSUM_TRY(tokenize_line_into(code, tokens));
  return tokens;
}

Result<void, ParseError> tokenize_line_into(std::string_view code, std::vector<Token>& tokens) {
  tokens.clear();
  // Typical code has a token for every three or four bytes; staying small
  // keeps the list out of the allocator's slower large-chunk path.
  tokens.reserve(code.size() / 4 + 4);
  std::size_t at = 0;
  while (at < code.size()) {
    const char byte = code[at];
    switch (byte_kinds[static_cast<unsigned char>(byte)]) {
      case ByteKind::Space:
        ++at;
        continue;
      case ByteKind::Operator:
        append_operator(byte, tokens);
        ++at;
        continue;
      case ByteKind::Ident: {
        const std::size_t start = at++;
        while (at < code.size() && continues_ident_byte(code[at])) {
          ++at;
        }
        tokens.emplace_back(token::Ident{code.substr(start, at - start)});
        continue;
      }
      case ByteKind::Number:
        QUILLSUM_TRY(append_scanned(scan_number(code, at), tokens));
        continue;
      case ByteKind::Sign:
        QUILLSUM_TRY(append_scanned(scan_currency_prefix(code, at), tokens));
        continue;
      case ByteKind::Wide: {
        const DecodedChar c = decode_utf8_at(code, at);
        if (is_white_space(c.value)) {
          at += c.length;
          continue;
        }
        if (!is_currency_sign(c.value)) {
          tokens.clear();
          return parse_error::UnexpectedChar{c.value};
        }
        QUILLSUM_TRY(append_scanned(scan_currency_prefix(code, at), tokens));
        continue;
      }
      case ByteKind::Other:
        break;
    }
    tokens.clear();
    return parse_error::UnexpectedChar{static_cast<unsigned char>(byte)};
  }
  tokens.emplace_back(std::in_place_type<token::End>);
  return {};
}

std::string token_text(const Token& token) {
  struct Text {
    std::string operator()(const token::Number& t) const {
      return decimal_fmt(decimal_normalize(t.amount));
    }
    std::string operator()(const token::NumberWithUnit& t) const {
      return decimal_fmt(decimal_normalize(t.amount)).append(t.unit);
    }
    std::string operator()(const token::Ident& t) const { return std::string(t.name); }
    std::string operator()(token::Plus) const { return "+"; }
    std::string operator()(token::Minus) const { return "-"; }
    std::string operator()(token::Star) const { return "*"; }
    std::string operator()(token::Slash) const { return "/"; }
    std::string operator()(token::Percent) const { return "%"; }
    std::string operator()(token::Equals) const { return "="; }
    std::string operator()(token::LeftParen) const { return "("; }
    std::string operator()(token::RightParen) const { return ")"; }
    std::string operator()(token::End) const { return "end of input"; }
  };
  return std::visit(Text{}, token);
}

}  // namespace quillsum::notebook
