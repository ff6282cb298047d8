#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json_writer.h"
#include "notebook/notebook.h"

namespace quillsum {

// The most a reply may take. Every line lists the names assigned above it, so
// the reply grows as lines times names; past this, moving and reading it would
// hold the window for many seconds and could exhaust the memory.
inline constexpr std::size_t max_reply_bytes = std::size_t{256} << 20;

// A size as the failures name it: whole MiB, or bytes below one MiB.
std::string byte_count_text(std::size_t bytes);

// The failure of a call whose reply would pass reply_limit bytes.
std::string reply_too_large_text(std::size_t reply_limit);

// The reply as compact JSON text. Line results are released as soon as their
// text is written.
std::string write_notebook_evaluation(notebook::NotebookEvaluation&& evaluation);

// The same reply when its exact length is known, from a ReplySizer over its lines.
std::string write_notebook_evaluation(notebook::NotebookEvaluation&& evaluation, std::size_t size);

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

// The output of one reply. A list of names that shares the snapshot of the one
// written before it is copied from the text already written.
class ReplyBuffer : public JsonBuffer {
 public:
  using JsonBuffer::JsonBuffer;

  notebook::VariableNames last_names;
  std::size_t last_names_offset = 0;
  std::size_t last_names_length = 0;
};

// The type name of a kind as the reply writes it: "empty", "comment", ...
std::string_view line_kind_name(const notebook::LineKind& kind) noexcept;

void write_line_result(ReplyBuffer& out, const notebook::LineResult& line);
void write_line_kind(ReplyBuffer& out, const notebook::LineKind& kind);
void write_available_variables(ReplyBuffer& out, const notebook::VariableNames& names);

}  // namespace quillsum
