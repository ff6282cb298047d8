#include "json_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quillsum {
namespace {

// 0: copied as it is; 1: the short escapes; 2: \u00XX.
constexpr std::array<std::uint8_t, 256> escape_table = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    table[c] = 2;
  }
  for (const char c : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) {
    table[static_cast<unsigned char>(c)] = 1;
  }
  return table;
}();

// Whether any of the eight bytes of the word needs an escape: a control
// character, the quotation mark or the reverse solidus. The tests find the
// presence of such a byte exactly, not its place.
constexpr bool word_needs_escape(std::uint64_t word) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t highs = 0x8080808080808080U;
  const auto has_zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
  const std::uint64_t below_space = (word - ones * 0x20U) & ~word & highs;
  return (below_space | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'))) !=
         0;
}

// Most text needs no escape: passes over it eight bytes at a time and gives
// the index of the first word that holds a byte to escape.
std::size_t skip_plain_words(std::string_view text, std::size_t i) noexcept {
  while (text.size() - i >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word_needs_escape(word)) {
      break;
    }
    i += 8;
  }
  return i;
}

// The string's characters, escaped, without the quotation marks around them.
template <typename Out>
void write_escaped_content(Out& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = skip_plain_words(text, i);
    if (i == text.size()) {
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const std::uint8_t escape = escape_table[c];
    if (escape == 0) {
      continue;
    }
    out.append(text.substr(run, i - run));
    run = i + 1;
    if (escape == 1) {
      char short_form = 0;
      switch (c) {
        case '\b':
          short_form = 'b';
          break;
        case '\f':
          short_form = 'f';
          break;
        case '\n':
          short_form = 'n';
          break;
        case '\r':
          short_form = 'r';
          break;
        case '\t':
          short_form = 't';
          break;
        default:
          short_form = static_cast<char>(c);
          break;
      }
      const char pair[2] = {'\\', short_form};
      out.append(std::string_view(pair, 2));
    } else {
      const char unicode[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
      out.append(std::string_view(unicode, 6));
    }
  }
  out.append(text.substr(run));
}

template <typename Out>
void write_escaped(Out& out, std::string_view text) {
  out.push_back('"');
  write_escaped_content(out, text);
  out.push_back('"');
}

}  // namespace

std::size_t json_string_size(std::string_view text) noexcept {
  std::size_t size = text.size() + 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = skip_plain_words(text, i);
    if (i == text.size()) {
      break;
    }
    const std::uint8_t escape = escape_table[static_cast<unsigned char>(text[i])];
    size += escape == 0 ? 0 : escape == 1 ? 1 : 5;
  }
  return size;
}

void write_json_string(std::string& out, std::string_view text) {
  write_escaped(out, text);
}

void write_json_string(JsonBuffer& out, std::string_view text) {
  write_escaped(out, text);
}

void write_json_string_content(JsonBuffer& out, std::string_view text) {
  write_escaped_content(out, text);
}

void JsonBuffer::grow(std::size_t more) {
  text_.resize(std::max(text_.size() * 2, used_ + more));
}

}  // namespace quillsum
