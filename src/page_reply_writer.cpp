#include "page_reply_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "json_writer.h"
#include "reply_writer.h"

namespace quillsum {
namespace {

// Every name of the lists once, numbered in the order first met. The names
// stay the evaluation's own: it outlives the table.
class NameTable {
 public:
  std::int64_t id_of(std::string_view name) {
    const auto [found, added] = ids_.try_emplace(name, static_cast<std::int64_t>(names_.size()));
    if (added) {
      names_.push_back(name);
    }
    return found->second;
  }
  std::size_t size() const noexcept { return names_.size(); }
  std::string_view name(std::size_t id) const noexcept { return names_[id]; }

 private:
  std::unordered_map<std::string_view, std::int64_t> ids_;
  std::vector<std::string_view> names_;
};

// The changes from one line's list to the next, as ids: id added, -1 - id taken away.
void append_changes(const notebook::VariableNames& earlier, const notebook::VariableNames& later,
                    NameTable& table, std::vector<std::int64_t>& changes) {
  if (const auto added = later.added_since(earlier)) {
    for (std::size_t i = 0; i < added->second; ++i) {
      changes.push_back(table.id_of(added->first[i]));
    }
    return;
  }
  // Both sorted: one walk finds what each holds alone.
  const auto* a = earlier.begin();
  const auto* b = later.begin();
  while (a != earlier.end() || b != later.end()) {
    if (b == later.end() || (a != earlier.end() && *a < *b)) {
      changes.push_back(-1 - table.id_of(*a++));
    } else if (a == earlier.end() || *b < *a) {
      changes.push_back(table.id_of(*b++));
    } else {
      ++a;
      ++b;
    }
  }
}

std::size_t decimal_digits(std::uint64_t value) noexcept {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) {
    ++digits;
  }
  return digits;
}

void write_integer(JsonBuffer& out, std::int64_t value) {
  std::array<char, 21> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

// The texts in line order as one string, a line feed between each two: the page splits
// one string far faster than it reads an array of as many. No text of the engine holds
// a line feed; false, with nothing written, for an evaluation whose texts do, or that
// has none (one empty string would read as one empty text).
bool write_joined_texts(JsonBuffer& out, const notebook::NotebookEvaluation& evaluation) {
  const std::size_t start = out.size();
  bool first = true;
  const auto write_text = [&](const std::optional<std::string>& text) {
    if (!text) {
      return true;
    }
    if (text->find('\n') != std::string::npos) {
      return false;
    }
    out.append(first ? std::string_view("\"") : std::string_view("\\n"));
    first = false;
    write_json_string_content(out, *text);
    return true;
  };
  for (const auto& line : evaluation.lines) {
    if (!write_text(line.result_text) || !write_text(line.message)) {
      out.truncate(start);
      return false;
    }
  }
  if (first) {
    return false;
  }
  out.push_back('"');
  return true;
}

// The texts in line order as an array of strings.
void write_text_array(JsonBuffer& out, const notebook::NotebookEvaluation& evaluation) {
  out.push_back('[');
  bool first = true;
  const auto write_text = [&](const std::optional<std::string>& text) {
    if (!text) {
      return;
    }
    if (!first) {
      out.push_back(',');
    }
    first = false;
    write_json_string(out, *text);
  };
  for (const auto& line : evaluation.lines) {
    write_text(line.result_text);
    write_text(line.message);
  }
  out.push_back(']');
}

}  // namespace

std::string write_page_reply(const notebook::NotebookEvaluation& evaluation, std::size_t room) {
  // One walk over the line results gives the kinds, written at once, and the lists' changes;
  // a second the texts. The results of a large notebook far outgrow the cache, and each walk
  // over them costs more than the writing.
  JsonBuffer out(room);
  out.append(R"({"lineKinds":")");
  // Each entry: line index, count, then the count changes as ids.
  NameTable table;
  std::vector<std::int64_t> entries;
  notebook::VariableNames last;
  for (std::size_t index = 0; index < evaluation.lines.size(); ++index) {
    const auto& line = evaluation.lines[index];
    out.push_back(line_kind_code(line));
    const auto& names = line.available_variables;
    if (names.shares_with(last) || (names.empty() && last.empty())) {
      continue;
    }
    const std::size_t start = entries.size();
    entries.push_back(static_cast<std::int64_t>(index));
    entries.push_back(0);
    append_changes(last, names, table, entries);
    const auto count = static_cast<std::int64_t>(entries.size() - start - 2);
    if (count == 0) {
      entries.resize(start);
    } else {
      entries[start + 1] = count;
    }
    last = names;
  }
  last = {};

  out.append(R"(","lineTexts":)");
  if (!write_joined_texts(out, evaluation)) {
    write_text_array(out, evaluation);
  }

  // The names in the lists' own order, ascending bytes, and each id's place there. Sorted
  // beside their ids, so that a comparison reads the two names and nothing else.
  std::vector<std::pair<std::string_view, std::size_t>> order(table.size());
  for (std::size_t id = 0; id < order.size(); ++id) {
    order[id] = {table.name(id), id};
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::int64_t> rank(table.size());
  for (std::size_t place = 0; place < order.size(); ++place) {
    rank[order[place].second] = static_cast<std::int64_t>(place);
  }
  out.append(R"(,"variableNames":[)");
  for (std::size_t place = 0; place < order.size(); ++place) {
    if (place > 0) {
      out.push_back(',');
    }
    write_json_string(out, order[place].first);
  }
  out.append(R"(],"variableChanges":[)");
  for (std::size_t at = 0; at < entries.size();) {
    if (at > 0) {
      out.push_back(',');
    }
    write_integer(out, entries[at]);
    out.push_back(',');
    const std::int64_t count = entries[at + 1];
    write_integer(out, count);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t id = entries[at + 2 + static_cast<std::size_t>(i)];
      out.push_back(',');
      write_integer(out, id >= 0 ? rank[static_cast<std::size_t>(id)]
                                 : -1 - rank[static_cast<std::size_t>(-1 - id)]);
    }
    at += 2 + static_cast<std::size_t>(count);
  }
  out.append("]}");
  return std::move(out).take();
}

char line_kind_code(const notebook::LineResult& line) noexcept {
  // A new kind needs a place of its own, and the page's reader with it.
  static_assert(std::variant_size_v<notebook::LineKind> == 5);
  const auto kind = static_cast<int>(line.kind.index());
  return static_cast<char>('0' + 4 * kind + (line.result_text ? 1 : 0) + (line.message ? 2 : 0));
}

void PageReplySizer::add(const notebook::LineResult& line) {
  // Its character, and each text with the line feed before it (two bytes, as the
  // quotation marks of a single string are).
  size_ += 1;
  if (line.result_text) {
    size_ += json_string_size(*line.result_text);
  }
  if (line.message) {
    size_ += json_string_size(*line.message);
  }
  const auto& names = line.available_variables;
  if (names.shares_with(last_names_)) {
    return;
  }
  // The line's entry: its index and the count, with their commas; then per name its rank
  // and comma, as wide as the number of names met so far, and a new name's text and comma.
  const auto entry_size = [&](std::size_t changes) {
    return changes == 0 ? 0 : decimal_digits(line.id) + 2 + decimal_digits(changes) + 1;
  };
  const std::size_t rank_size = decimal_digits(names.size()) + 1;
  if (const auto added = names.added_since(last_names_)) {
    size_ += entry_size(added->second);
    for (std::size_t i = 0; i < added->second; ++i) {
      size_ += json_string_size(added->first[i]) + 1 + rank_size;
    }
  } else {
    size_ += entry_size(names.size()) + names.size() * rank_size;
  }
  last_names_ = names;
}

std::string page_reply_too_large_text(std::size_t reply_limit) {
  return "The notebook is too large to show its results: they would take more than " +
         byte_count_text(reply_limit) + ". Split the notebook into smaller ones.";
}

}  // namespace quillsum
