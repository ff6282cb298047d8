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

// A suffix begins where a unit's name can; "b" begins one too, though no unit
// does, so that 5b reads as an unknown unit rather than a number and a name.
constexpr bool starts_unit_suffix(char32_t c) noexcept {
  return starts_unit_name(c) || c == U'b' || is_currency_sign(c);
}

constexpr bool continues_unit_suffix(char32_t c) noexcept {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == U'_' || is_currency_sign(c);
}

constexpr bool continues_ident(char32_t c) noexcept {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == U'_';
}

template <typename Predicate>
bool next_is(const CharReader& reader, Predicate predicate) noexcept {
  const std::optional<char32_t> c = reader.peek();
  return c && predicate(*c);
}

template <typename Predicate>
void take_while(CharReader& reader, Predicate predicate) noexcept {
  while (next_is(reader, predicate)) {
    reader.take();
  }
}

// A number literal as read: its amount and the unit suffix, empty when none.
// The suffix is a slice of the code, valid UTF-8 since the reader decoded
// each of its characters as one it accepts.
struct NumberLexeme {
  DecimalNumber amount;
  std::string_view unit;
};

using ScanResult = Result<NumberLexeme, ParseError>;

ScanResult scan_number(CharReader& reader) {
  const std::size_t start = reader.offset();
  take_while(reader, is_ascii_digit);
  std::size_t digits = reader.offset() - start;
  std::size_t comma_at = std::string_view::npos;
  if (const std::optional<char32_t> c = reader.peek(); c && (*c == U'.' || *c == U',')) {
    if (*c == U',') {
      comma_at = reader.offset() - start;
    }
    reader.take();
    const std::size_t fraction_start = reader.offset();
    take_while(reader, is_ascii_digit);
    digits += reader.offset() - fraction_start;
  }
  if (digits == 0) {
    return parse_error::InvalidNumber{"."};
  }

  const std::string_view written = reader.text().substr(start, reader.offset() - start);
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

  if (!next_is(reader, starts_unit_suffix)) {
    return NumberLexeme{*amount, {}};
  }
  const std::size_t unit_start = reader.offset();
  reader.take();
  take_while(reader, continues_unit_suffix);
  return NumberLexeme{*amount, reader.text().substr(unit_start, reader.offset() - unit_start)};
}

// A sign with no digit or "." after it fails on the sign itself; a number
// with a unit on both sides fails as the sign alone.
ScanResult scan_currency_prefix(CharReader& reader) {
  const std::size_t start = reader.offset();
  const char32_t sign = *reader.peek();
  reader.take();
  const std::string_view sign_text = reader.text().substr(start, reader.offset() - start);
  if (!next_is(reader, [](char32_t c) { return is_ascii_digit(c) || c == U'.'; })) {
    return parse_error::UnexpectedChar{sign};
  }
  ScanResult number = scan_number(reader);
  if (number) {
    if (!number->unit.empty()) {
      return parse_error::InvalidNumber{std::string(sign_text)};
    }
    number->unit = sign_text;
  }
  return number;
}

void append_number(std::vector<Token>& tokens, const NumberLexeme& lexeme) {
  if (lexeme.unit.empty()) {
    tokens.emplace_back(token::Number{lexeme.amount});
  } else {
    tokens.emplace_back(token::NumberWithUnit{std::string(lexeme.unit), lexeme.amount});
  }
}

template <typename Kind>
void append(std::vector<Token>& tokens, CharReader& reader) {
  reader.take();
  tokens.emplace_back(std::in_place_type<Kind>);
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
  ScanResult scanned = scan_number(reader);
  if (!scanned) {
    return std::move(scanned).error();
  }
  const NumberLexeme& lexeme = *scanned;
  if (lexeme.unit.empty()) {
    return Token{token::Number{lexeme.amount}};
  }
  return Token{token::NumberWithUnit{std::string(lexeme.unit), lexeme.amount}};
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
  CharReader reader(code);
  while (const std::optional<char32_t> next = reader.peek()) {
    const char32_t c = *next;
    switch (c) {
      case U'+':
        append<token::Plus>(tokens, reader);
        continue;
      case U'-':
        append<token::Minus>(tokens, reader);
        continue;
      case U'*':
        append<token::Star>(tokens, reader);
        continue;
      case U'/':
        append<token::Slash>(tokens, reader);
        continue;
      case U'%':
        append<token::Percent>(tokens, reader);
        continue;
      case U'=':
        append<token::Equals>(tokens, reader);
        continue;
      case U'(':
        append<token::LeftParen>(tokens, reader);
        continue;
      case U')':
        append<token::RightParen>(tokens, reader);
        continue;
      default:
        break;
    }
    if (is_white_space(c)) {
      reader.take();
    } else if (is_ascii_letter(c) || c == U'_') {
      const std::size_t start = reader.offset();
      reader.take();
      take_while(reader, continues_ident);
      tokens.emplace_back(token::Ident{std::string(code.substr(start, reader.offset() - start))});
    } else if (is_ascii_digit(c) || c == U'.' || c == U',' || is_currency_sign(c)) {
      ScanResult scanned = is_currency_sign(c) ? scan_currency_prefix(reader) : scan_number(reader);
      if (!scanned) {
        tokens.clear();
        return std::move(scanned).error();
      }
      append_number(tokens, *scanned);
    } else {
      tokens.clear();
      return parse_error::UnexpectedChar{c};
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
      return decimal_fmt(decimal_normalize(t.amount)) + t.unit;
    }
    std::string operator()(const token::Ident& t) const { return t.name; }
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
