#pragma once

#include <array>
#include <span>

namespace quillsum::notebook {

// A run of ASCII characters, both ends included.
struct CharRange {
  char first;
  char last;
};

// A name starts with a character of name_start_ranges and goes on with those
// and name_digit_ranges: ASCII only. The lexer reads names by these tables,
// and the page's identifier rule is generated from them.
inline constexpr auto name_start_ranges =
    std::to_array<CharRange>({{'A', 'Z'}, {'a', 'z'}, {'_', '_'}});
inline constexpr auto name_digit_ranges = std::to_array<CharRange>({{'0', '9'}});

constexpr bool is_in_ranges(char32_t c, std::span<const CharRange> ranges) noexcept {
  for (const CharRange& range : ranges) {
    if (c >= static_cast<char32_t>(range.first) && c <= static_cast<char32_t>(range.last)) {
      return true;
    }
  }
  return false;
}

constexpr bool starts_name(char32_t c) noexcept {
  return is_in_ranges(c, name_start_ranges);
}

constexpr bool continues_name(char32_t c) noexcept {
  return starts_name(c) || is_in_ranges(c, name_digit_ranges);
}

}  // namespace quillsum::notebook
