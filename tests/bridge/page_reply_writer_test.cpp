#include "page_reply_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "page_reply_lines.h"
#include "reply_writer.h"

namespace quillsum {
namespace {

using nlohmann::json;
using notebook::LineResult;
using notebook::NotebookEvaluation;
using notebook::VariableNames;
namespace line_kind = notebook::line_kind;

VariableNames names_of(std::vector<std::string> names) {
  return VariableNames(std::make_shared<const std::vector<std::string>>(std::move(names)));
}

// The page reply holds what the page reads of the full reply, line for line.
void expect_same_as_full(const NotebookEvaluation& evaluation) {
  const json full = json::parse(write_notebook_evaluation(NotebookEvaluation{evaluation}));
  const json page = json::parse(write_page_reply(NotebookEvaluation{evaluation}));
  const auto lines = testing::page_reply_lines(page);
  ASSERT_TRUE(lines) << page.dump();
  ASSERT_EQ(lines->size(), full.at("lines").size());
  for (std::size_t i = 0; i < lines->size(); ++i) {
    EXPECT_EQ((*lines)[i], testing::page_view_of_full_line(full["lines"][i])) << i;
  }
  // The names once each, in the lists' own order.
  const auto& names = page.at("variableNames");
  for (std::size_t i = 1; i < names.size(); ++i) {
    EXPECT_LT(names[i - 1].get<std::string>(), names[i].get<std::string>());
  }
}

LineResult line_with(std::uint64_t id, VariableNames names) {
  return LineResult{id, id + 1, "x", line_kind::Expression{}, "1", std::nullopt, std::move(names)};
}

TEST(PageReply, CarriesListsThatShrinkOrChangeWhole) {
  NotebookEvaluation evaluation;
  const std::vector<VariableNames> lists = {
      {},
      names_of({"b"}),
      names_of({"\"q\\", "B", "b", "\xc3\xa9"}),
      names_of({"\"q\\", "B", "b", "\xc3\xa9"}),  // equal, not shared
      names_of({"a"}),                            // everything else gone
      {},
      names_of({"a", "z"}),
  };
  for (std::size_t i = 0; i < lists.size(); ++i) {
    evaluation.lines.push_back(line_with(i, lists[i]));
  }
  expect_same_as_full(evaluation);
  const json page = json::parse(write_page_reply(std::move(evaluation)));
  // No change is written for a line whose list equals the one before.
  EXPECT_EQ(page["variableChanges"],
            json::parse("[1,1,3, 2,3,0,1,5, 4,5,-1,-2,2,-4,-6, 5,1,-3, 6,2,2,4]"));
}

// Each line's character names its kind and the texts it has; the texts follow in line order.
TEST(PageReply, CodesEachLineAndCarriesOnlyItsTexts) {
  const std::string document = "a = 2kg\n# note\n\n1 +\nfoo\n\"q\" = 1\nb = a * 2\n3 + 1 // x";
  const json page = json::parse(
      write_page_reply(notebook::evaluate_notebook(document, std::nullopt, std::nullopt)));
  // empty 0, comment 4, expression 8 (+1 a result), assignment 12, error 16 (+2 a message).
  EXPECT_EQ(page.at("lineKinds"), "=40BBB=9");
  // One string, a line feed between each two texts.
  EXPECT_EQ(page.at("lineTexts"), "2kg\nExpected an expression\nfoo\n\"\n4kg\n4");
  EXPECT_EQ(page.at("variableNames"), json::parse(R"(["a","b"])"));
  EXPECT_EQ(page.at("variableChanges"), json::parse("[1,1,0,7,1,1]"));
  EXPECT_EQ(write_page_reply(NotebookEvaluation{}),
            R"({"lineKinds":"","lineTexts":[],"variableNames":[],"variableChanges":[]})");
}

// A text that holds a line feed would read as two in the joined string: the
// texts then travel as an array. Empty texts keep their places in the string.
TEST(PageReply, CarriesTextsAsAnArrayWhenOneHoldsALineFeed) {
  NotebookEvaluation evaluation;
  evaluation.lines.push_back(line_with(0, {}));
  evaluation.lines.push_back(
      LineResult{1, 2, "y", line_kind::Error{}, std::nullopt, "two\nlines", {}});
  evaluation.lines.push_back(line_with(2, {}));
  expect_same_as_full(evaluation);
  EXPECT_EQ(json::parse(write_page_reply(evaluation)).at("lineTexts"),
            json::parse(R"(["1","two\nlines","1"])"));

  NotebookEvaluation empty_texts;
  empty_texts.lines.push_back(LineResult{0, 1, "z", line_kind::Error{}, std::nullopt, "", {}});
  empty_texts.lines.push_back(LineResult{1, 2, "z", line_kind::Expression{}, "", std::nullopt, {}});
  expect_same_as_full(empty_texts);
  EXPECT_EQ(json::parse(write_page_reply(empty_texts)).at("lineTexts"), "\n");
}

TEST(PageReply, CarriesTheEngineListsOfARun) {
  const std::vector<std::string> documents = {
      "",
      "1",
      "b = 1\na = 2\nB = 3\nfoo\n_x = 4\na = 5\n1\n",
      "y = foo\nz = 1 +\nw = 2\ny\nq = bar",
      "q\xc3\xa9 = 3\n\xc3\xa9 = 1\nZ = 2\n\nsum\nprev = 4\nx",
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document);
    for (const auto active : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{1u}}) {
      expect_same_as_full(notebook::evaluate_notebook(document, active, std::nullopt));
    }
  }
  // A run with many names: each appears once, not once per line.
  std::string document;
  for (int i = 0; i < 1000; ++i) {
    document += "name_" + std::to_string(999 - i) + " = " + std::to_string(i) + "\n";
  }
  const auto evaluation = notebook::evaluate_notebook(document, std::nullopt, std::nullopt);
  expect_same_as_full(evaluation);
  const std::size_t full = write_notebook_evaluation(NotebookEvaluation{evaluation}).size();
  EXPECT_LT(write_page_reply(NotebookEvaluation{evaluation}).size() * 30, full);
}

TEST(PageReply, SizerComesCloseToTheText) {
  std::string document;
  for (int i = 0; i < 500; ++i) {
    document += "v" + std::to_string(i) + " = " + std::to_string(i) + " # \"note\"\n1 + 1\n";
  }
  const auto evaluation = notebook::evaluate_notebook(document, std::nullopt, std::nullopt);
  PageReplySizer sizer;
  for (const auto& line : evaluation.lines) {
    sizer.add(line);
  }
  const std::size_t size = write_page_reply(NotebookEvaluation{evaluation}).size();
  EXPECT_GE(sizer.size(), size * 9 / 10);
  EXPECT_LE(sizer.size(), size * 11 / 10);
}

}  // namespace
}  // namespace quillsum
