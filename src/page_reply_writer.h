#pragma once

#include <cstddef>
#include <string>

#include "notebook/notebook.h"

namespace quillsum {

// The most the page's reply may take. A typical line takes about 6 bytes of
// it, so this is about five million lines; the run's own line results take
// about 300 MB a million lines (measured: 3 million lines, 18 MB of reply,
// 0.95 GB at the peak and 5 s), so past this the memory, not the reply,
// would be what the user runs out of.
inline constexpr std::size_t max_page_reply_bytes = std::size_t{32} << 20;

// The failure of a page call whose reply would pass reply_limit bytes.
std::string page_reply_too_large_text(std::size_t reply_limit);

// The reply for the page, as compact JSON text holding only what the page
// reads of each line, and each name once:
//   {"lineKinds":"<one character per line>","lineTexts":"<texts in line order>",
//    "variableNames":[names in the lists' order],
//    "variableChanges":[line index, count, rank, ..., line index, count, ...]}
// A line's character is line_kind_code of it; the line's result text, then
// its message, stand in lineTexts where it has them, a line feed between each
// two. lineTexts is an array of the texts instead when there are none, or
// when a text holds a line feed. A line is listed in
// variableChanges only where its list differs from the line before: a rank r
// adds variableNames[r], and -1 - r takes it away. room is the buffer's first
// size. The evaluation is left whole, so that its caller can answer before
// releasing it.
std::string write_page_reply(const notebook::NotebookEvaluation& evaluation,
                             std::size_t room = 128);

// A line's character in lineKinds: '0' plus four times the kind's place
// (empty 0, comment 1, expression 2, assignment 3, error 4), plus 1 when the
// line has a result text and 2 when it has a message.
char line_kind_code(const notebook::LineResult& line) noexcept;

// The length of write_page_reply's text, one line at a time as the lines are
// made: exact for the lines, near enough for the names.
class PageReplySizer {
 public:
  void add(const notebook::LineResult& line);
  std::size_t size() const noexcept { return size_; }

 private:
  // The keys around the lines, the names and the changes.
  std::size_t size_ = 72;
  notebook::VariableNames last_names_;
};

}  // namespace quillsum
