#include "notebook/comment.h"

#include <algorithm>

#include "notebook/unicode.h"

namespace quillsum::notebook {

std::size_t comment_marker_offset(std::string_view line) noexcept {
  bool after_white_space = false;
  for (std::size_t offset = 0; offset < line.size();) {
    const auto byte = static_cast<unsigned char>(line[offset]);
    // Most characters are ASCII; only the others need the decoder.
    const DecodedChar c = byte < 0x80U ? DecodedChar{byte, 1} : decode_utf8_at(line, offset);
    if (c.value == U'#') {
      return offset;
    }
    if (c.value == U'/' && offset + 1 < line.size() && line[offset + 1] == '/' &&
        (offset == 0 || after_white_space)) {
      return offset;
    }
    after_white_space = is_white_space(c.value);
    offset += c.length;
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
