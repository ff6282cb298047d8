#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillsum::notebook {

// One line cut into the code in front of its comment marker and the comment.
struct SplitLine {
  // The characters before the marker, untrimmed; the whole line when there
  // is no comment. Always valid UTF-8: each malformed byte sequence of the
  // line is replaced by one U+FFFD.
  std::string code;
  // From the marker to the end of the line, White_Space trimmed at both
  // ends; absent when the line has no marker. Never empty when present.
  std::optional<std::string> comment;

  friend bool operator==(const SplitLine&, const SplitLine&) = default;
};

// "#" anywhere, or "//" at the start or right after a White_Space character,
// opens the comment; the leftmost such marker wins. Takes the line without
// its line feed, any bytes at all.
SplitLine split_comment(std::string_view line);

// Byte offset of the marker that split_comment cuts at, or the line's size
// when there is none. Both markers are ASCII, so a byte offset names the same
// place as split_comment's character position, and a caller that only needs
// the code can take the bytes in front of it without a copy.
std::size_t comment_marker_offset(std::string_view line) noexcept;

// Cuts the characters at `position` (a character count, clamped to the end):
// the code is everything before it, the comment the trimmed rest, absent when
// that is empty.
SplitLine split_line_at(std::u32string_view line, std::size_t position);

}  // namespace quillsum::notebook
