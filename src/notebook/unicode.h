#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillsum::notebook {

inline constexpr char32_t replacement_character = U'\uFFFD';

// One character decoded from UTF-8 and the number of bytes it took.
struct DecodedChar {
  char32_t value;
  std::size_t length;
};

// The length of the UTF-8 sequence that begins with the byte lead.
constexpr std::size_t utf8_sequence_length(unsigned char lead) noexcept {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The first code point of a text known to be valid UTF-8 (a table of the
// engine's, read at compile time), without the checks of decode_utf8_at; 0 for
// the empty text.
constexpr char32_t first_code_point(std::string_view text) noexcept {
  if (text.empty()) {
    return 0;
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = utf8_sequence_length(lead);
  char32_t code = lead & (0xFFU >> (length == 1 ? 1 : length + 1));
  for (std::size_t i = 1; i < length && i < text.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3FU);
  }
  return code;
}

// Decodes the character that starts at byte `offset` (< text.size()). A
// malformed sequence decodes as one U+FFFD covering its maximal subpart, so
// the length is always at least 1 and never runs past the end of the text.
DecodedChar decode_utf8_at(std::string_view text, std::size_t offset) noexcept;

// The whole text as characters, malformed sequences replaced as above.
std::u32string decode_utf8(std::string_view text);

// Appends the UTF-8 form of c; a surrogate or a value above U+10FFFF is
// written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

std::string encode_utf8(std::u32string_view text);

// The text with every malformed sequence replaced by U+FFFD (a plain copy
// when the text is valid UTF-8).
std::string to_valid_utf8(std::string_view text);

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) noexcept {
  if (c <= 0x20) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  }
  if (c < 0x85) {
    return false;
  }
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without White_Space at either end. Malformed sequences are kept
// as they are (they are not White_Space).
std::string_view trim_white_space(std::string_view text) noexcept;
std::u32string_view trim_white_space(std::u32string_view text) noexcept;

}  // namespace quillsum::notebook
