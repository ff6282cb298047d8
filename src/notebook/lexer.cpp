#include <array>
#include <cstdint>
#include <string>

#include "notebook/parser.h"
#include "notebook/unicode.h"
#include "notebook/value.h"

namespace quillsum::notebook {

namespace {

constexpr bool is_ascii_digit(char32_t c) noexcept {
  return c >= U'0' && c <= U'9';
}

constexpr bool is_ascii_letter(char32_t c) noexcept {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The rules of the lexer, one predicate each; the table below holds their
// answers for ASCII so that the common character costs one load.

// A suffix begins where a unit's name can; "b" begins one too, though no unit
// does, so that 5b reads as an unknown unit rather than a number and a name.
constexpr bool rule_starts_unit_suffix(char32_t c) noexcept {
  return starts_unit_name(c) || c == U'b' || is_currency_sign(c);
}

constexpr bool rule_continues_unit_suffix(char32_t c) noexcept {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == U'_' || is_currency_sign(c);
}

constexpr bool rule_continues_ident(char32_t c) noexcept {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == U'_';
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
    set(is_ascii_letter(c) || c == U'_', starts_ident);
    set(rule_continues_ident(c), continues_ident);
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
  if (c < ascii_classes.size()) {
    return (ascii_classes[c] & bit) != 0;
  }
  if (bit == white_space) {
    return is_white_space(c);
  }
  constexpr auto signs = starts_unit_suffix | continues_unit_suffix | currency_sign;
  return (bit & signs) != 0 && is_currency_sign(c);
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

using ScanResult = Result<NumberLexeme, ParseError>;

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
    return parse_error::InvalidNumber{"."};
  }

  const std::string_view written = code.substr(start, at - start);
  std::string with_point;  // only a decimal comma needs a copy
  std::string_view number_text = written;
  if (comma_at != std::string_view::npos) {
    with_point = written;
    with_point[comma_at] = '.';
    number_text = with_point;
  }
  const std::optional<DecimalNumber> amount = decimal_parse(number_text);
  if (!amount) {
    return parse_error::InvalidNumber{std::string(number_text)};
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
    return parse_error::UnexpectedChar{sign.value};
  }
  ScanResult number = scan_number(code, at);
  if (number) {
    if (!number->unit.empty()) {
      return parse_error::InvalidNumber{std::string(sign_text)};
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

// The token of an operator character, or End for any other byte.
Token operator_token(char byte) noexcept {
  switch (byte) {
    case '+':
      return token::Plus{};
    case '-':
      return token::Minus{};
    case '*':
      return token::Star{};
    case '/':
      return token::Slash{};
    case '%':
      return token::Percent{};
    case '=':
      return token::Equals{};
    case '(':
      return token::LeftParen{};
    case ')':
      return token::RightParen{};
    default:
      return token::End{};
  }
}

}  // namespace

CharReader::CharReader(std::string_view text) noexcept : text_(text) {
  decode_next();
}

std::optional<char32_t> CharReader::peek() const noexcept {
  if (next_length_ == 0) {
    return std::nullopt;
  }
  return next_;
}

void CharReader::take() noexcept {
  offset_ += next_length_;
  decode_next();
}

void CharReader::decode_next() noexcept {
  if (offset_ >= text_.size()) {
    next_length_ = 0;
    return;
  }
  const auto byte = static_cast<unsigned char>(text_[offset_]);
  if (byte < 0x80U) {
    next_ = byte;
    next_length_ = 1;
    return;
  }
  const DecodedChar c = decode_utf8_at(text_, offset_);
  next_ = c.value;
  next_length_ = c.length;
}

LexNumberResult lex_number(CharReader& reader) {
  std::size_t at = reader.offset();
  ScanResult scanned = scan_number(reader.text(), at);
  // The scan stops on a character boundary, which the reader reaches by taking.
  while (reader.offset() < at) {
    reader.take();
  }
  if (!scanned) {
    return std::move(scanned).error();
  }
  return number_token(*scanned);
}

TokenizeResult tokenize_line(std::string_view code) {
  std::vector<Token> tokens;
  Result<void, ParseError> lexed = tokenize_line_into(code, tokens);
  if (!lexed) {
    return std::move(lexed).error();
  }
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
    if (const Token op = operator_token(byte); !std::holds_alternative<token::End>(op)) {
      tokens.push_back(op);
      ++at;
      continue;
    }
    const DecodedChar c = char_at(code, at);
    if (is_of(c.value, white_space)) {
      at += c.length;
    } else if (is_of(c.value, starts_ident)) {
      const std::size_t start = at++;
      while (at < code.size() && is_of(static_cast<unsigned char>(code[at]), continues_ident)) {
        ++at;
      }
      tokens.emplace_back(token::Ident{code.substr(start, at - start)});
    } else if (is_of(c.value, digit) || c.value == U'.' || c.value == U',' ||
               is_of(c.value, currency_sign)) {
      ScanResult scanned =
          is_of(c.value, currency_sign) ? scan_currency_prefix(code, at) : scan_number(code, at);
      if (!scanned) {
        tokens.clear();
        return std::move(scanned).error();
      }
      tokens.push_back(number_token(*scanned));
    } else {
      tokens.clear();
      return parse_error::UnexpectedChar{c.value};
    }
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
