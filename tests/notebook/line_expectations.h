/*
 * Helpers for table tests of whole notebook runs. Expected holds what one line must come out as:
 * its kind, and its result text and message, each possibly absent. There is one builder per
 * outcome. A Case pairs a document and an optional active line with one Expected per line.
 * expect_lines runs evaluate_document under the default NotebookResultFormat and compares field by
 * field through describe, so a mismatch prints readable text rather than variant contents.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "notebook/notebook.h"

namespace quillsum::notebook::run_test {

// What one line is expected to come out as.
struct Expected {
  // Assignment carries its variable's name, so the name is compared too.
  LineKind kind;
  // Absent for lines that give no value: empty, comment, error and hidden lines.
  std::optional<std::string> result_text;
  // Set only for error lines; it is the text shown to the user.
  std::optional<std::string> message;
};

inline Expected empty() {
  return {line_kind::Empty{}, std::nullopt, std::nullopt};
}
inline Expected comment() {
  return {line_kind::Comment{}, std::nullopt, std::nullopt};
}
inline Expected value(std::string text) {
  return {line_kind::Expression{}, std::move(text), std::nullopt};
}
inline Expected assigned(std::string name, std::string text) {
  return {line_kind::Assignment{std::move(name)}, std::move(text), std::nullopt};
}
inline Expected error(std::string message) {
  return {line_kind::Error{}, std::nullopt, std::move(message)};
}
// A failure hidden on the line being typed.
inline Expected hidden() {
  // An unfinished line being typed is reported as an expression with neither a result nor a
  // message.
  return {line_kind::Expression{}, std::nullopt, std::nullopt};
}

inline std::string describe(const LineKind& kind) {
  // index() picks the name, so this order must follow the order of LineKind's alternatives.
  static constexpr const char* names[] = {"empty", "comment", "expression", "assignment", "error"};
  std::string text(names[kind.index()]);
  if (const auto* assignment = std::get_if<line_kind::Assignment>(&kind)) {
    // Adding the name makes assignments to different variables describe differently, e.g.
    // "assignment x".
    text += " " + assignment->name;
  }
  return text;
}

inline std::string describe(const std::optional<std::string>& text) {
  // Quoting keeps an empty text ("" with its quotes) distinct from an absent one.
  return text ? "\"" + *text + "\"" : "absent";
}

// A document and what each of its lines must give under the default format.
struct Case {
  // Printed by operator<< below, so gtest labels each parameterised case by it.
  const char* name;
  std::string document;
  // Zero-based index of the line being typed. nullopt leaves that choice to the run.
  std::optional<std::uint32_t> active_line;
  std::vector<Expected> lines;
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

inline void expect_lines(const Case& c) {
  const auto lines = evaluate_document(c.document, c.active_line, NotebookResultFormat{});
  // ASSERT stops the test before the loop could index past the shorter vector.
  ASSERT_EQ(lines.size(), c.lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i) + ": " + lines[i].source);
    // ids start at 0, while line numbers start at 1.
    EXPECT_EQ(lines[i].id, i);
    EXPECT_EQ(lines[i].line_number, i + 1);
    EXPECT_EQ(describe(lines[i].kind), describe(c.lines[i].kind));
    EXPECT_EQ(describe(lines[i].result_text), describe(c.lines[i].result_text));
    EXPECT_EQ(describe(lines[i].message), describe(c.lines[i].message));
  }
}

}  // namespace quillsum::notebook::run_test
