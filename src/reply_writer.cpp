/*
 * Writes an evaluation's line results as compact JSON text, {"lines":[...]}, and measures that
 * text beforehand so the buffer can be made at its exact size. ReplySizer adds up, per line, the
 * same pieces that write_line_result emits: the fixed key text, the numbers' digits, the strings'
 * quoted sizes and the variable list. Both sides reuse a list shared with the line before. The
 * sizer counts the last list's size again, and ReplyBuffer copies that list's text from where it
 * was first written. Any change to the written text must be matched in the sizes, or the computed
 * length no longer equals the reply.
 */
#include "reply_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

namespace quillsum {

namespace {

// Twenty characters hold the longest 64-bit value, 18446744073709551615, so to_chars always has
// room.
void write_u64(ReplyBuffer& out, std::uint64_t value) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void write_optional_string(ReplyBuffer& out, const std::optional<std::string>& text) {
  if (text) {
    write_json_string(out, *text);
  } else {
    out.append("null");
  }
}

// Four bytes for the null that write_optional_string writes in place of an absent text.
std::size_t optional_string_size(const std::optional<std::string>& text) noexcept {
  return text ? json_string_size(*text) : 4;
}

std::size_t u64_size(std::uint64_t value) noexcept {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Two brackets, a comma between each two names, and each name's quoted text. An empty list gives
// 2, matching "[]".
std::size_t names_size(const notebook::VariableNames& names) noexcept {
  std::size_t size = 2 + (names.empty() ? 0 : names.size() - 1);
  for (const auto& name : names) {
    size += json_string_size(name);
  }
  return size;
}


}  // namespace

// Places follow the kind's variant order; index 4 falls to the default.
std::string_view line_kind_name(const notebook::LineKind& kind) noexcept {
  switch (kind.index()) {
    case 0:
      return "empty";
    case 1:
      return "comment";
    case 2:
      return "expression";
    case 3:
      return "assignment";
    default:
      return "error";
  }
}


void write_line_kind(ReplyBuffer& out, const notebook::LineKind& kind) {
  out.append(R"({"type":")");
  out.append(line_kind_name(kind));
  out.push_back('"');
  if (const auto* assignment = std::get_if<notebook::line_kind::Assignment>(&kind)) {
    out.append(R"(,"name":)");
    write_json_string(out, assignment->name);
  }
  out.push_back('}');
}

void write_available_variables(ReplyBuffer& out, const notebook::VariableNames& names) {
  // An empty list is written directly and leaves the remembered list unchanged, so a later line
  // can still copy the last non-empty one.
  if (names.empty()) {
    out.append("[]");
    return;
  }
  // A shared list has the same text as the one written before, so copying those bytes gives what
  // the loop below would write.
  if (names.shares_with(out.last_names)) {
    out.append_written(out.last_names_offset, out.last_names_length);
    return;
  }
  const std::size_t offset = out.size();
  out.push_back('[');
  bool first = true;
  for (const auto& name : names) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    write_json_string(out, name);
  }
  out.push_back(']');
  out.last_names = names;
  out.last_names_offset = offset;
  out.last_names_length = out.size() - offset;
}

void write_line_result(ReplyBuffer& out, const notebook::LineResult& line) {
  // The keys and their order here are counted in line_head_keys_size and line_list_key_size;
  // changing one means changing the others.
  out.append(R"({"id":)");
  write_u64(out, line.id);
  out.append(R"(,"lineNumber":)");
  write_u64(out, line.line_number);
  out.append(R"(,"source":)");
  write_json_string(out, line.source);
  out.append(R"(,"kind":)");
  write_line_kind(out, line.kind);
  out.append(R"(,"resultText":)");
  write_optional_string(out, line.result_text);
  out.append(R"(,"message":)");
  write_optional_string(out, line.message);
  out.append(R"(,"availableVariables":)");
  write_available_variables(out, line.available_variables);
  out.push_back('}');
}

namespace {

// Every key and fixed character of a line with its values taken out, so a line's size is this plus
// the lengths of its values.
constexpr std::size_t line_head_keys_size =
    std::string_view(R"({"id":,"lineNumber":,"source":,"kind":{"type":""},)"
                     R"("resultText":,"message":)")
        .size();
constexpr std::size_t line_list_key_size = std::string_view(R"(,"availableVariables":})").size();
constexpr std::size_t line_keys_size = line_head_keys_size + line_list_key_size;

// The length of a line's keys before its list.
std::size_t line_head_size(const notebook::LineResult& line) noexcept {
  constexpr std::size_t name_key = std::string_view(R"(,"name":)").size();
  std::size_t size = line_head_keys_size + u64_size(line.id) + u64_size(line.line_number) +
                     json_string_size(line.source) + line_kind_name(line.kind).size() +
                     optional_string_size(line.result_text) + optional_string_size(line.message);
  if (const auto* assignment = std::get_if<notebook::line_kind::Assignment>(&line.kind)) {
    size += name_key + json_string_size(assignment->name);
  }
  return size;
}

}  // namespace

void ReplySizer::add(const notebook::LineResult& line) {
  size_ += line_head_size(line) + line_list_key_size;
  // A list shared with the line before is measured once.
  if (lines_ == 0 || !line.available_variables.shares_with(last_names_)) {
    last_names_ = line.available_variables;
    last_names_size_ = names_size(line.available_variables);
  }
  size_ += last_names_size_;
  ++lines_;
}

std::size_t ReplySizer::size() const noexcept {
  // The opening and closing, and a comma between two lines.
  return std::string_view(R"({"lines":[]})").size() + size_ + (lines_ == 0 ? 0 : lines_ - 1);
}

std::size_t ReplySizer::least_size_with(std::size_t more_lines) const noexcept {
  // Two one-digit numbers, an empty source, the shortest kind name, two nulls.
  constexpr std::size_t least_line = line_keys_size + 1 + 1 + 2 + 5 + 4 + 4;
  // A line to come holds at least the last list measured, or "[]" when no line has been added yet.
  const std::size_t names = lines_ == 0 ? 2 : last_names_size_;
  // With lines already added, each new line brings a comma before it; with none, the first new one
  // does not. So 3 more lines add 3 commas after 5 lines, and 2 when starting empty.
  const std::size_t commas = lines_ == 0 && more_lines > 0 ? more_lines - 1 : more_lines;
  return size() + more_lines * (least_line + names) + commas;
}

std::size_t reply_size(const notebook::NotebookEvaluation& evaluation) {
  ReplySizer sizer;
  for (const auto& line : evaluation.lines) {
    sizer.add(line);
  }
  return sizer.size();
}

std::string write_notebook_evaluation(notebook::NotebookEvaluation&& evaluation, std::size_t size) {
  // One allocation of the exact size: growing a large reply step by step
  // costs a copy and fresh pages at every step (the 100,000-line reply
  // took twice as long when grown from 128 bytes).
  ReplyBuffer out(size);
  out.append(R"({"lines":[)");
  bool first = true;
  for (auto& line : evaluation.lines) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    write_line_result(out, line);
    // Released as soon as it is written, so a large run is never held twice at once.
    line = notebook::LineResult{};
  }
  evaluation.lines = {};
  out.append("]}");
  return std::move(out).take();
}

std::string write_notebook_evaluation(notebook::NotebookEvaluation&& evaluation) {
  // Measures first and writes second, so the evaluation is read whole before it is moved and
  // emptied.
  const auto size = reply_size(evaluation);
  return write_notebook_evaluation(std::move(evaluation), size);
}

std::string byte_count_text(std::size_t bytes) {
  // Rounds down: 1.5 MiB reads as "1 MiB", and 1048575 bytes as "1048575 bytes".
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  return bytes >= mebibyte ? std::to_string(bytes / mebibyte) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

std::string reply_too_large_text(std::size_t reply_limit) {
  const std::string limit = byte_count_text(reply_limit);
  return "The notebook is too large to show its results: they would take more than " + limit +
         ", because every line lists all the variables assigned above it. Split the notebook "
         "into smaller ones, or assign fewer variables.";
}

}  // namespace quillsum
