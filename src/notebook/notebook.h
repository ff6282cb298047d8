#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "notebook/result_format.h"

namespace quillsum::notebook {

// What a line is, in declared order.
namespace line_kind {
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
struct Comment {
  friend bool operator==(const Comment&, const Comment&) = default;
};
struct Expression {
  friend bool operator==(const Expression&, const Expression&) = default;
};
struct Assignment {
  std::string name;  // as written
  friend bool operator==(const Assignment&, const Assignment&) = default;
};
struct Error {
  friend bool operator==(const Error&, const Error&) = default;
};
}  // namespace line_kind

using LineKind = std::variant<line_kind::Empty, line_kind::Comment, line_kind::Expression,
                              line_kind::Assignment, line_kind::Error>;

// The names one run has assigned, in the order each was first assigned. The
// run appends to it; every line's list is a prefix of it, so a new name costs
// one name, not a copy of every list.
class AssignedNames {
 public:
  void append(std::string name) { names_.push_back(std::move(name)); }
  std::size_t size() const noexcept { return names_.size(); }
  const std::string* data() const noexcept { return names_.data(); }

  // The first count names in ascending byte order. The newest one made is kept,
  // so lists read in line order are each made from the one before. Not for
  // several threads at once.
  std::shared_ptr<const std::vector<std::string>> sorted_prefix(std::size_t count) const;

 private:
  std::vector<std::string> names_;
  mutable std::shared_ptr<const std::vector<std::string>> newest_sorted_;
};

// The sorted names available to a line. Lines between two new assignments
// hold the same list; the sorted text of a list is made when it is first read.
class VariableNames {
 public:
  using Snapshot = std::shared_ptr<const std::vector<std::string>>;

  VariableNames() = default;
  // A list given whole, already sorted.
  explicit VariableNames(Snapshot names)
      : count_(names ? names->size() : 0), sorted_(std::move(names)) {}
  // The first count names of a run.
  VariableNames(std::shared_ptr<const AssignedNames> assigned, std::size_t count)
      : assigned_(std::move(assigned)), count_(count) {}

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  const std::string* begin() const { return count_ == 0 ? nullptr : sorted().data(); }
  const std::string* end() const { return begin() + size(); }
  const std::string& operator[](std::size_t i) const { return sorted()[i]; }

  // Same snapshot: the lists are equal without looking at them.
  bool shares_with(const VariableNames& other) const noexcept {
    if (assigned_ != nullptr && assigned_ == other.assigned_) {
      return count_ == other.count_;
    }
    return sorted_ == other.sorted_ && assigned_ == other.assigned_;
  }

  // The names this list holds beyond earlier, in the order they were
  // assigned, when both are lists of one run and this one is no shorter;
  // none otherwise. Valid until the run assigns another name.
  std::optional<std::pair<const std::string*, std::size_t>> added_since(
      const VariableNames& earlier) const;

  std::vector<std::string> to_vector() const { return {begin(), end()}; }

  friend bool operator==(const VariableNames& a, const VariableNames& b) {
    return a.shares_with(b) || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  const std::vector<std::string>& sorted() const;

  std::shared_ptr<const AssignedNames> assigned_;
  std::size_t count_ = 0;
  mutable Snapshot sorted_;
};

// The result of one document line.
struct LineResult {
  std::uint64_t id = 0;           // zero-based line index
  std::uint64_t line_number = 0;  // id + 1
  std::string source;             // the whole line without its line feed
  LineKind kind;
  std::optional<std::string> result_text;  // present exactly when the line produced a value
  std::optional<std::string> message;      // present exactly on Error lines
  VariableNames available_variables;       // names assigned above, ascending byte order

  friend bool operator==(const LineResult&, const LineResult&) = default;
};

// The reply of evaluate_notebook: one LineResult per line, in document order.
struct NotebookEvaluation {
  std::vector<LineResult> lines;
};

// Shown each line result as soon as it is complete, with the number of lines
// of the document still to come after it; false ends the run after that line,
// so a caller that sets a bound need not wait for the whole document.
using LineWatch = std::function<bool(const LineResult&, std::size_t lines_to_come)>;

// The whole notebook from scratch; never fails. An absent format is the
// default format. A run that watch ended holds the lines up to that one.
NotebookEvaluation evaluate_notebook(std::string_view document,
                                     std::optional<std::uint32_t> active_line_index,
                                     const std::optional<NotebookResultFormat>& result_format,
                                     const LineWatch& watch = {});

// One LineResult per line of the document (cut at every line feed; the empty
// document has no lines).
std::vector<LineResult> evaluate_document(std::string_view document,
                                          std::optional<std::uint32_t> active_line_index,
                                          const NotebookResultFormat& format,
                                          const LineWatch& watch = {});

}  // namespace quillsum::notebook
