#pragma once

#include <cstddef>
#include <string>

#include "notebook/notebook.h"

namespace quillsum {

// The most the page's reply may take. It grows as lines plus names; this much
// is about a million lines, and the copies that the host and the page make of
// it already take a few hundred MiB.
inline constexpr std::size_t max_page_reply_bytes = std::size_t{128} << 20;

// The failure of a page call whose reply would pass reply_limit bytes.
std::string page_reply_too_large_text(std::size_t reply_limit);

// The reply for the page, as compact JSON text: every line's keys as the full
// reply writes them but without its list, then each name once and each
// line whose list differs from the list of the line before, with the change:
//   {"lines":[...],"variableNames":[names in the lists' order],
//    "variableChanges":[line index, count, rank, ..., line index, count, ...]}
// A rank r adds variableNames[r], and -1 - r takes it away. Line results are
// released as their text is written; room is the buffer's first size.
std::string write_page_reply(notebook::NotebookEvaluation&& evaluation, std::size_t room = 128);

// The length of write_page_reply's text, one line at a time as the lines are
// made: exact for the lines' keys, near enough for the names.
class PageReplySizer {
 public:
  void add(const notebook::LineResult& line);
  std::size_t size() const noexcept { return size_; }

 private:
  std::size_t size_ = 64;
  notebook::VariableNames last_names_;
};

}  // namespace quillsum
