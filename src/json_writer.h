#pragma once

// The JSON writing that the replies share: a growing output buffer and the
// escaping of strings.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillsum {

// JSON text written into a byte buffer of a given room, grown when a piece
// does not fit.
class JsonBuffer {
 public:
  explicit JsonBuffer(std::size_t room = 128) { text_.resize(room); }

  // Inlined, so that the fixed keys of a line are copied without a call.
  [[gnu::always_inline]] void append(std::string_view bytes) {
    if (bytes.size() > text_.size() - used_) {
      grow(bytes.size());
    }
    std::char_traits<char>::copy(text_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  [[gnu::always_inline]] void push_back(char c) {
    if (used_ == text_.size()) {
      grow(1);
    }
    text_[used_++] = c;
  }
  // Appends a piece of what was already written.
  void append_written(std::size_t offset, std::size_t length) {
    if (length > text_.size() - used_) {
      grow(length);
    }
    std::char_traits<char>::copy(text_.data() + used_, text_.data() + offset, length);
    used_ += length;
  }

  std::size_t size() const noexcept { return used_; }
  // Drops what was written after the first size bytes.
  void truncate(std::size_t size) noexcept { used_ = size < used_ ? size : used_; }
  std::string_view view() const noexcept { return {text_.data(), used_}; }
  std::string take() && {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  void grow(std::size_t more);

  std::string text_;
  std::size_t used_ = 0;
};

// The exact length of a JSON string as write_json_string writes it.
std::size_t json_string_size(std::string_view text) noexcept;

// A JSON string: the quotation mark, the reverse solidus and the control
// characters are escaped, everything else is copied byte for byte.
void write_json_string(std::string& out, std::string_view text);
void write_json_string(JsonBuffer& out, std::string_view text);
// The same without the quotation marks, for a piece of a longer string.
void write_json_string_content(JsonBuffer& out, std::string_view text);

}  // namespace quillsum
