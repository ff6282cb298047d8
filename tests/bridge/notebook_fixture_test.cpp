#include <gtest/gtest.h>
#include <zenvel/invoke.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "lib.h"

namespace quillsum {
namespace {

std::string read_data_file(const std::string& name) {
  std::ifstream in(std::string(QUILLSUM_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A budget as a user writes it, with the cursor on its unfinished last line:
// the whole reply text, byte for byte.
TEST(NotebookFixture, BudgetGivesItsCompleteReply) {
  const std::string document = read_data_file("budget.qsum");
  std::string expected = read_data_file("budget.reply.json");
  ASSERT_FALSE(document.empty());
  while (!expected.empty() && expected.back() == '\n') {
    expected.pop_back();
  }

  std::string reply;
  zenvel::Invoke call;
  call.command = "evaluate_notebook";
  call.body = nlohmann::json{{"document", document},
                             {"activeLineIndex", 46},
                             {"resultFormat", {{"thousandSeparator", "comma"}}}};
  call.responder = zenvel::InvokeResponder([&reply](zenvel::InvokeAnswer answer) {
    if (auto* ok = std::get_if<zenvel::InvokeOk>(&answer)) {
      reply = std::move(ok->json);
    }
  });
  ASSERT_TRUE(handle_invoke(call));
  EXPECT_EQ(reply, expected);
}

}  // namespace
}  // namespace quillsum
