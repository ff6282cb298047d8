#pragma once

#include <zenvel/invoke.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "notebook/notebook.h"
#include "notebook/result_format.h"

namespace quillsum {

inline constexpr std::string_view evaluate_notebook_command = "evaluate_notebook";

// The most a reply may take. Every line lists the names assigned above it, so
// the reply grows as lines times names; past this, moving and reading it would
// hold the window for many seconds and could exhaust the memory.
inline constexpr std::size_t max_reply_bytes = std::size_t{256} << 20;

// handle_invoke with a bound of its own, for tests; handle_invoke uses max_reply_bytes.
bool handle_invoke(zenvel::Invoke& call, std::size_t reply_limit);

// The failure of a call whose reply would pass reply_limit bytes.
std::string reply_too_large_text(std::size_t reply_limit);

// Why a JSON value could not be read, as the reader describes it.
struct ReadFault {
  std::string description;
  friend bool operator==(const ReadFault&, const ReadFault&) = default;
};

template <typename T>
using ReadResult = std::variant<T, ReadFault>;

ReadResult<notebook::RoundingMode> rounding_mode_from_name(std::string_view name);
ReadResult<notebook::ThousandSeparator> thousand_separator_from_name(std::string_view name);
ReadResult<notebook::DecimalSeparator> decimal_separator_from_name(std::string_view name);

// A name as text, or an object whose one key is the name and whose value is null.
ReadResult<notebook::RoundingMode> read_rounding_mode(const nlohmann::json& value);
ReadResult<notebook::ThousandSeparator> read_thousand_separator(const nlohmann::json& value);
ReadResult<notebook::DecimalSeparator> read_decimal_separator(const nlohmann::json& value);

// An unsigned 32-bit JSON integer; no fraction, no exponent, no text.
ReadResult<std::uint32_t> read_u32(const nlohmann::json& value);

// null gives absent; an object is read by key, an array by position, both
// over the default format.
ReadResult<std::optional<notebook::NotebookResultFormat>> read_result_format(
    const nlohmann::json& value);

// The arguments of evaluate_notebook once decoded.
struct EvaluateRequest {
  std::string document;
  std::optional<std::uint32_t> active_line_index;
  std::optional<notebook::NotebookResultFormat> result_format;
};

// Reads document, activeLineIndex and resultFormat in that order; at the first
// bad one, the error text that names it.
std::variant<EvaluateRequest, std::string> decode_evaluate_request(const zenvel::InvokeBody& body);

// Sets the allocator, once at the start of a process, to keep the memory that
// a call frees for the next call: replies and line lists up to 32 MiB then come
// from the heap, instead of being mapped afresh and handed back to the system
// on every call. Returns false when the allocator refused a setting.
bool keep_freed_memory_between_calls();

// The reply as compact JSON text. Line results are released as soon as their
// text is written.
std::string write_notebook_evaluation(notebook::NotebookEvaluation&& evaluation);

// The exact length of the text that write_notebook_evaluation gives.
std::size_t reply_size(const notebook::NotebookEvaluation& evaluation);

// reply_size, one line at a time, as the lines are made.
class ReplySizer {
 public:
  void add(const notebook::LineResult& line);
  // The length of the reply of the lines added so far.
  std::size_t size() const noexcept;
  // The least the reply can take with more_lines lines still to come: a line
  // keeps every name of the lines above it, so each holds at least the last list.
  std::size_t least_size_with(std::size_t more_lines) const noexcept;

 private:
  std::size_t size_ = 0;
  std::size_t lines_ = 0;
  notebook::VariableNames last_names_;
  std::size_t last_names_size_ = 0;
};

// The output of one reply: a byte buffer of a given room, grown when a piece
// does not fit. A list of names that shares the snapshot of the one written
// before it is copied from the text already written.
class ReplyBuffer {
 public:
  explicit ReplyBuffer(std::size_t room = 128) { text_.resize(room); }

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
  std::string_view view() const noexcept { return {text_.data(), used_}; }
  std::string take() && {
    text_.resize(used_);
    return std::move(text_);
  }

  notebook::VariableNames last_names;
  std::size_t last_names_offset = 0;
  std::size_t last_names_length = 0;

 private:
  void grow(std::size_t more);

  std::string text_;
  std::size_t used_ = 0;
};

void write_line_result(ReplyBuffer& out, const notebook::LineResult& line);
void write_line_kind(ReplyBuffer& out, const notebook::LineKind& kind);
void write_available_variables(ReplyBuffer& out, const notebook::VariableNames& names);

// A JSON string: the quotation mark, the reverse solidus and the control
// characters are escaped, everything else is copied byte for byte.
void write_json_string(std::string& out, std::string_view text);
void write_json_string(ReplyBuffer& out, std::string_view text);

}  // namespace quillsum
