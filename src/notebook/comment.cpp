#include "notebook/comment.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "notebook/unicode.h"

namespace quillsum::notebook {

namespace {

// Whether the character that ends just before `offset` is White_Space, for
// a line whose byte there is not ASCII: found by decoding from the start, as
// only a forward walk knows where a malformed sequence's characters begin.
bool white_space_before(std::string_view line, std::size_t offset) noexcept {
  char32_t previous = 0;
  for (std::size_t at = 0; at < offset;) {
    const DecodedChar c = decode_utf8_at(line, at);
    previous = c.value;
    at += c.length;
  }
  return is_white_space(previous);
}

}  // namespace

// Whether any of the eight bytes is '#' or '/': a byte equal to c leaves a
// zero byte in word ^ (c * 0x01...01), which the borrow trick finds.
constexpr bool holds_marker_byte(std::uint64_t word) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t highs = 0x8080808080808080U;
  const auto has_zero = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
  return has_zero(word ^ (ones * '#')) || has_zero(word ^ (ones * '/'));
}

std::size_t comment_marker_offset(std::string_view line) noexcept {
  // A byte below 0x80 is always a character of its own in UTF-8, malformed
  // or not, so the markers can be found byte by byte, eight bytes at a time
  // where none of them can start one; only the character in front of a "//"
  // may need the decoder.
  std::size_t start = 0;
  while (start + 8 <= line.size()) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + start, sizeof word);
    if (holds_marker_byte(word)) {
      break;
    }
    start += 8;
  }
  for (std::size_t offset = start; offset < line.size(); ++offset) {
    const char byte = line[offset];
    if (byte == '#') {
      return offset;
    }
    if (byte != '/' || offset + 1 == line.size() || line[offset + 1] != '/') {
      continue;
    }
    if (offset == 0) {
      return offset;
    }
    const auto before = static_cast<unsigned char>(line[offset - 1]);
    if (before < 0x80U ? is_white_space(before) : white_space_before(line, offset)) {
      return offset;
    }
  }
  return line.size();
}

SplitLine split_comment(std::string_view line) {
  const std::size_t marker = comment_marker_offset(line);
  if (marker == line.size()) {
    return SplitLine{to_valid_utf8(line), std::nullopt};
  }
  // The marker starts the tail, so trimming only ever removes trailing white space.
  std::string tail = to_valid_utf8(line.substr(marker));
  tail.resize(trim_white_space(tail).size());
  return SplitLine{to_valid_utf8(line.substr(0, marker)), std::move(tail)};
}

SplitLine split_line_at(std::u32string_view line, std::size_t position) {
  position = std::min(position, line.size());
  SplitLine result{encode_utf8(line.substr(0, position)), std::nullopt};
  const std::u32string_view tail = trim_white_space(line.substr(position));
  if (!tail.empty()) {
    result.comment = encode_utf8(tail);
  }
  return result;
}

}  // namespace quillsum::notebook
