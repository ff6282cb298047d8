/*
 * Decodes, encodes, repairs and trims UTF-8. decode_utf8_at reads one character and checks each
 * byte against the range allowed at its position. At the first byte that does not fit, it returns
 * U+FFFD with the count of bytes consumed so far. decode_utf8, to_valid_utf8 and the byte-string
 * trim all step through text by the lengths it returns. append_utf8 is the inverse, used by
 * encode_utf8 and to_valid_utf8.
 */
#include "notebook/unicode.h"

#include <cstdint>

namespace quillsum::notebook {

namespace {

// Continuation bytes have the top bits 10.
constexpr bool is_continuation(unsigned char byte) noexcept {
  return (byte & 0xC0U) == 0x80U;
}

}  // namespace

DecodedChar decode_utf8_at(std::string_view text, std::size_t offset) noexcept {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // offset must be below text.size(); it is not checked.
  const unsigned char lead = byte_at(offset);
  if (lead < 0x80U) {
    return {lead, 1};
  }

  std::size_t needed = 0;
  char32_t value = 0;
  // The allowed range of the second byte excludes overlong forms, surrogates
  // and values above U+10FFFF, so a sequence is judged at its first bad byte.
  unsigned char second_min = 0x80U;
  unsigned char second_max = 0xBFU;
  // C0 and C1 can only start overlong forms of ASCII. They, F5 and above, and stray continuation
  // bytes all fall to the else branch.
  if (lead >= 0xC2U && lead <= 0xDFU) {
    needed = 1;
    value = lead & 0x1FU;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    needed = 2;
    value = lead & 0x0FU;
    if (lead == 0xE0U) {
      // E0 needs a second byte of at least A0 to rule out overlong forms; ED needs at most 9F to
      // rule out surrogates.
      second_min = 0xA0U;
    } else if (lead == 0xEDU) {
      second_max = 0x9FU;
    }
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    needed = 3;
    value = lead & 0x07U;
    if (lead == 0xF0U) {
      // F0 needs at least 90 to rule out overlong forms; F4 needs at most 8F to stay at or below
      // U+10FFFF.
      second_min = 0x90U;
    } else if (lead == 0xF4U) {
      second_max = 0x8FU;
    }
  } else {
    return {replacement_character, 1};
  }

  std::size_t length = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    const std::size_t at = offset + length;
    // A truncated sequence is one U+FFFD over the bytes read: "\xE2\x82" at the end gives length
    // 2.
    if (at >= text.size()) {
      return {replacement_character, length};
    }
    const unsigned char byte = byte_at(at);
    const bool fits = i == 0 ? (byte >= second_min && byte <= second_max) : is_continuation(byte);
    if (!fits) {
      // The bad byte is not counted, so it begins the next decode.
      return {replacement_character, length};
    }
    // Six bits per byte. For E2 82 AC the value goes 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte & 0x3FU);
    ++length;
  }
  return {value, length};
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // One character per byte at most, so the bytes are an upper bound.
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const DecodedChar c = decode_utf8_at(text, offset);
    out.push_back(c.value);
    offset += c.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    c = replacement_character;
  }
  const auto put = [&](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  const std::uint32_t v = c;
  // The value's size picks the byte count: 0x20AC is below 0x10000 and becomes E2 82 AC.
  if (v < 0x80U) {
    put(v);
  } else if (v < 0x800U) {
    put(0xC0U | (v >> 6));
    put(0x80U | (v & 0x3FU));
  } else if (v < 0x10000U) {
    put(0xE0U | (v >> 12));
    put(0x80U | ((v >> 6) & 0x3FU));
    put(0x80U | (v & 0x3FU));
  } else {
    put(0xF0U | (v >> 18));
    put(0x80U | ((v >> 12) & 0x3FU));
    put(0x80U | ((v >> 6) & 0x3FU));
    put(0x80U | (v & 0x3FU));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    append_utf8(out, c);
  }
  return out;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Start of the bytes not yet copied; valid runs are copied in bulk.
  std::size_t clean_from = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    const DecodedChar c = decode_utf8_at(text, offset);
    // A U+FFFD that was written as such stays; any other one stands for a malformed sequence.
    if (c.value == replacement_character && text.substr(offset, c.length) != "\xEF\xBF\xBD") {
      // Copies the pending valid run, then writes one U+FFFD for the malformed sequence.
      out.append(text.substr(clean_from, offset - clean_from));
      append_utf8(out, replacement_character);
      clean_from = offset + c.length;
    }
    offset += c.length;
  }
  out.append(text.substr(clean_from));
  return out;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  // ASCII ends, the common case, need no decoding: an ASCII byte is always a
  // character of its own.
  const auto is_ascii_at = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]) < 0x80U;
  };
  // Strips ASCII white space without decoding.
  while (!text.empty() && is_ascii_at(0) && is_white_space(static_cast<char32_t>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_ascii_at(text.size() - 1) &&
         is_white_space(static_cast<char32_t>(text.back()))) {
    text.remove_suffix(1);
  }
  // Both ends ASCII means both are non-white-space characters, so the text is already trimmed.
  if (text.empty() || (is_ascii_at(0) && is_ascii_at(text.size() - 1))) {
    return text;
  }
  std::size_t begin = text.size();
  std::size_t end = 0;
  // Decodes everything to find the first and last non-white-space characters. Malformed bytes
  // decode as U+FFFD, which counts as non-white-space.
  for (std::size_t offset = 0; offset < text.size();) {
    const DecodedChar c = decode_utf8_at(text, offset);
    if (!is_white_space(c.value)) {
      if (begin == text.size()) {
        begin = offset;
      }
      end = offset + c.length;
    }
    offset += c.length;
  }
  // All white space gives an empty view.
  if (begin >= end) {
    return text.substr(0, 0);
  }
  return text.substr(begin, end - begin);
}

std::u32string_view trim_white_space(std::u32string_view text) noexcept {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) {
    ++begin;
  }
  while (end > begin && is_white_space(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quillsum::notebook
