#include "page_reply_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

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

// Every line's list from the page reply, by applying its changes in order.
std::vector<json> lists_of(const json& reply) {
  const auto& names = reply.at("variableNames");
  const auto& changes = reply.at("variableChanges");
  std::vector<json> lists;
  std::set<std::int64_t> held;
  std::size_t at = 0;
  for (std::size_t line = 0; line < reply.at("lines").size(); ++line) {
    if (at < changes.size() && changes[at].get<std::size_t>() == line) {
      const auto count = changes[at + 1].get<std::size_t>();
      EXPECT_GT(count, 0u);
      for (std::size_t i = 0; i < count; ++i) {
        const auto rank = changes[at + 2 + i].get<std::int64_t>();
        if (rank >= 0) {
          EXPECT_TRUE(held.insert(rank).second) << "added twice: " << rank;
        } else {
          EXPECT_EQ(held.erase(-1 - rank), 1u) << "taken away but not held: " << rank;
        }
      }
      at += 2 + count;
    }
    json list = json::array();
    for (const auto rank : held) {
      list.push_back(names.at(static_cast<std::size_t>(rank)));
    }
    lists.push_back(std::move(list));
  }
  EXPECT_EQ(at, changes.size());
  return lists;
}

// The page reply holds what the full reply holds, line for line.
void expect_same_as_full(const NotebookEvaluation& evaluation) {
  const json full = json::parse(write_notebook_evaluation(NotebookEvaluation{evaluation}));
  const std::string text = write_page_reply(NotebookEvaluation{evaluation});
  const json page = json::parse(text);
  ASSERT_EQ(page.size(), 3u);
  ASSERT_EQ(page.at("lines").size(), full.at("lines").size());
  const auto lists = lists_of(page);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    json line = full["lines"][i];
    EXPECT_EQ(lists[i], line["availableVariables"]) << i;
    line.erase("availableVariables");
    EXPECT_EQ(page["lines"][i], line) << i;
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
