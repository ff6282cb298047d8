/*
 * Checks the full reply writer: its string escaping, the exact key order and nulls of each line,
 * that reply_size predicts the written length to the byte, that a ReplyBuffer grows from one byte
 * of room, and that a long generated notebook parses back field for field into the evaluation it
 * came from. Evaluations are built by hand from LineResult values or through evaluate_notebook,
 * then the written text or its parsed JSON is compared.
 */
#include "reply_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillsum {
namespace {

using nlohmann::json;
using notebook::LineResult;
using notebook::NotebookEvaluation;
using notebook::VariableNames;
namespace line_kind = notebook::line_kind;

// Wraps the names in one shared, immutable vector, so lines given the same returned value share
// one list object, the case in which the writer copies a list it already wrote.
VariableNames names_of(std::vector<std::string> names) {
  return VariableNames(std::make_shared<const std::vector<std::string>>(std::move(names)));
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharactersOnly) {
  std::string out;
  write_json_string(out, "a\"b\\c\td\re\nf\x01g\x1f\x7f \xe2\x82\xac/");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\td\\re\\nf\\u0001g\\u001f\x7f \xe2\x82\xac/\"");
  EXPECT_EQ(json::parse(out), "a\"b\\c\td\re\nf\x01g\x1f\x7f \xe2\x82\xac/");

  std::string every_control;
  // All 31 control bytes from 1 to 0x1f; the checks below require that the output parses back to
  // them and holds none of them raw.
  for (char c = 1; c < 0x20; ++c) {
    every_control.push_back(c);
  }
  out.clear();
  write_json_string(out, every_control);
  EXPECT_EQ(json::parse(out), every_control);
  EXPECT_EQ(out.find_first_of(every_control), std::string::npos);
}

TEST(ReplyWriter, WritesEveryKeyInOrderWithNullsForAbsentTexts) {
  NotebookEvaluation evaluation;
  evaluation.lines.push_back(
      LineResult{0, 1, "total = subt", line_kind::Expression{}, std::nullopt, std::nullopt, {}});
  evaluation.lines.push_back(LineResult{1, 2, "x = 5", line_kind::Assignment{"x"}, "5",
                                        std::nullopt, names_of({"B", "a"})});
  evaluation.lines.push_back(
      LineResult{2, 3, "foo", line_kind::Error{}, std::nullopt, "foo", names_of({"x"})});
  evaluation.lines.push_back(
      LineResult{3, 4, "# \"quoted\"\r", line_kind::Comment{}, std::nullopt, std::nullopt, {}});
  // Ids near the top of the unsigned 64-bit range must be written with all their digits, not
  // wrapped to a signed value.
  evaluation.lines.push_back(LineResult{18446744073709551614u,
                                        18446744073709551615u,
                                        "",
                                        line_kind::Empty{},
                                        std::nullopt,
                                        std::nullopt,
                                        {}});
  // Taken before the write, which consumes the evaluation; the two must agree to the byte.
  const std::size_t size = reply_size(evaluation);
  const std::string text = write_notebook_evaluation(std::move(evaluation));
  EXPECT_EQ(text.size(), size);
  // Absent texts are null, only an assignment's kind carries a name, lists keep their stored order
  // ("B" before "a"), and the comment's quotes and carriage return are escaped.
  EXPECT_EQ(
      text,
      R"({"lines":[)"
      R"({"id":0,"lineNumber":1,"source":"total = subt","kind":{"type":"expression"},"resultText":null,"message":null,"availableVariables":[]},)"
      R"({"id":1,"lineNumber":2,"source":"x = 5","kind":{"type":"assignment","name":"x"},"resultText":"5","message":null,"availableVariables":["B","a"]},)"
      R"({"id":2,"lineNumber":3,"source":"foo","kind":{"type":"error"},"resultText":null,"message":"foo","availableVariables":["x"]},)"
      R"({"id":3,"lineNumber":4,"source":"# \"quoted\"\r","kind":{"type":"comment"},"resultText":null,"message":null,"availableVariables":[]},)"
      R"({"id":18446744073709551614,"lineNumber":18446744073709551615,"source":"","kind":{"type":"empty"},"resultText":null,"message":null,"availableVariables":[]}]})");
  // The write is expected to take the lines out of the moved evaluation.
  EXPECT_TRUE(evaluation.lines.empty());
}

TEST(ReplyBuffer, GrowsFromTooLittleRoom) {
  const auto names = names_of({"alpha", "beta"});
  // One byte of room, so the buffer must grow while the lines are written; both lines share one
  // names list.
  ReplyBuffer out(1);
  write_line_result(out, LineResult{0, 1, "x", line_kind::Expression{}, "1", std::nullopt, names});
  out.push_back(',');
  write_line_result(out, LineResult{1, 2, "y", line_kind::Expression{}, "2", std::nullopt, names});
  EXPECT_EQ(
      out.view(),
      R"({"id":0,"lineNumber":1,"source":"x","kind":{"type":"expression"},"resultText":"1","message":null,"availableVariables":["alpha","beta"]},)"
      R"({"id":1,"lineNumber":2,"source":"y","kind":{"type":"expression"},"resultText":"2","message":null,"availableVariables":["alpha","beta"]})");
}

// The writer copies a shared list from the text it wrote before; the reply
// must still read back as exactly the evaluation it came from.
TEST(ReplyWriter, ReadsBackAsTheEvaluation) {
  std::string document;
  for (int i = 0; i < 400; ++i) {
    // Seven line shapes in turn: assignments to v0 through v22 that recur, so names are
    // reassigned; a comment with quotes and a backslash; a blank line; a name with bytes above
    // 0x7f; an expression ending in tab and CR; a new name per cycle; and an unfinished sum that
    // errors.
    switch (i % 7) {
      case 0:
        document += "v" + std::to_string(i % 23) + " = " + std::to_string(i) + "\n";
        break;
      case 1:
        document += "sum # \"block\" \\ total\n";
        break;
      case 2:
        document += "\n";
        break;
      case 3:
        document += "q\xc3\xa9 = 1\n";
        break;
      case 4:
        document += "prev * 2kg\t\r\n";
        break;
      case 5:
        document += "name_" + std::to_string(i) + " = 12\xe2\x82\xac\n";
        break;
      default:
        document += "1 +\n";
        break;
    }
  }
  auto evaluation = notebook::evaluate_notebook(document, 3u, std::nullopt);
  const auto expected = evaluation.lines;
  const std::size_t size = reply_size(evaluation);
  const std::string text = write_notebook_evaluation(std::move(evaluation));
  EXPECT_EQ(text.size(), size);
  const auto reply = json::parse(text);
  ASSERT_EQ(reply.size(), 1u);
  const auto& lines = reply.at("lines");
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& line = lines[i];
    // Exactly seven keys, so nothing is written beyond the fields compared below.
    ASSERT_EQ(line.size(), 7u);
    EXPECT_EQ(line["id"], expected[i].id);
    EXPECT_EQ(line["lineNumber"], expected[i].line_number);
    EXPECT_EQ(line["source"], expected[i].source);
    EXPECT_EQ(line["kind"]["type"], line_kind_name(expected[i].kind));
    if (const auto* assignment = std::get_if<line_kind::Assignment>(&expected[i].kind)) {
      EXPECT_EQ(line["kind"]["name"], assignment->name);
    } else {
      EXPECT_EQ(line["kind"].size(), 1u);
    }
    EXPECT_EQ(line["resultText"],
              expected[i].result_text ? json(*expected[i].result_text) : json());
    EXPECT_EQ(line["message"], expected[i].message ? json(*expected[i].message) : json());
    EXPECT_EQ(line["availableVariables"], json(expected[i].available_variables.to_vector()));
  }
}

}  // namespace
}  // namespace quillsum
