#include <string>

#include "notebook/parser.h"
#include "notebook/unicode.h"

namespace quillsum::notebook {

namespace {

constexpr bool is_ascii_digit(char32_t c) noexcept {
    return c >= U'0' && c <= U'9';
}

constexpr bool is_ascii_letter(char32_t c) noexcept {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

constexpr bool is_currency_sign(char32_t c) noexcept {
    return c == U'$' || c == U'€' || c == U'£' || c == U'¥';
}

constexpr bool starts_unit_suffix(char32_t c) noexcept {
    return c == U'b' || c == U'g' || c == U'k' || c == U'l' || c == U'm' || is_currency_sign(c);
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

std::optional<Token> operator_token(char32_t c) noexcept {
    switch (c) {
        case U'+': return token::Plus{};
        case U'-': return token::Minus{};
        case U'*': return token::Star{};
        case U'/': return token::Slash{};
        case U'%': return token::Percent{};
        case U'=': return token::Equals{};
        case U'(': return token::LeftParen{};
        case U')': return token::RightParen{};
        default: return std::nullopt;
    }
}

// A "$5kg" or a sign with no digits after it; the sign is a slice of valid
// UTF-8 since the reader decoded it as one of the four signs.
LexNumberResult lex_currency_prefix(CharReader& reader) {
    const std::size_t start = reader.offset();
    const char32_t sign = *reader.peek();
    reader.take();
    const std::string_view sign_text = reader.text().substr(start, reader.offset() - start);
    if (!next_is(reader, [](char32_t c) { return is_ascii_digit(c) || c == U'.'; })) {
        return parse_error::UnexpectedChar{sign};
    }
    LexNumberResult number = lex_number(reader);
    if (auto* plain = std::get_if<Token>(&number)) {
        if (const auto* n = std::get_if<token::Number>(plain)) {
            return Token{token::NumberWithUnit{std::string(sign_text), n->amount}};
        }
        return parse_error::InvalidNumber{std::string(sign_text)};
    }
    return number;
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
    const DecodedChar c = decode_utf8_at(text_, offset_);
    next_ = c.value;
    next_length_ = c.length;
}

LexNumberResult lex_number(CharReader& reader) {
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
        return Token{token::Number{*amount}};
    }
    const std::size_t unit_start = reader.offset();
    reader.take();
    take_while(reader, continues_unit_suffix);
    return Token{token::NumberWithUnit{
        std::string(reader.text().substr(unit_start, reader.offset() - unit_start)), *amount}};
}

TokenizeResult tokenize_line(std::string_view code) {
    std::vector<Token> tokens;
    tokens.reserve(code.size() / 2 + 2);
    CharReader reader(code);
    while (const std::optional<char32_t> next = reader.peek()) {
        const char32_t c = *next;
        if (is_white_space(c)) {
            reader.take();
        } else if (std::optional<Token> op = operator_token(c)) {
            reader.take();
            tokens.push_back(std::move(*op));
        } else if (is_ascii_digit(c) || c == U'.' || c == U',') {
            LexNumberResult number = lex_number(reader);
            if (auto* error = std::get_if<ParseError>(&number)) {
                return std::move(*error);
            }
            tokens.push_back(std::move(std::get<Token>(number)));
        } else if (is_currency_sign(c)) {
            LexNumberResult number = lex_currency_prefix(reader);
            if (auto* error = std::get_if<ParseError>(&number)) {
                return std::move(*error);
            }
            tokens.push_back(std::move(std::get<Token>(number)));
        } else if (is_ascii_letter(c) || c == U'_') {
            const std::size_t start = reader.offset();
            reader.take();
            take_while(reader, continues_ident);
            tokens.push_back(
                token::Ident{std::string(code.substr(start, reader.offset() - start))});
        } else {
            return parse_error::UnexpectedChar{c};
        }
    }
    tokens.push_back(token::End{});
    return tokens;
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
