/*
 * Checks that the build tool writes text as C++ string literals and bytes as byte literals that a
 * compiler reads back unchanged. Quotes and backslashes are escaped, and a question mark is
 * escaped wherever it would start a trigraph. Control and high bytes become three-digit octal
 * escapes; for example, 0xff becomes \377.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "context_gen/source_text.h"

namespace zenvel::context_gen {
namespace {

TEST(BuildSourceText, StringLiteralsEscapeQuotesBackslashesQuestionMarksAndUnusualBytes) {
  struct Case {
    std::string_view text;
    std::string_view literal;
  };
  const Case cases[] = {
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
      // Two question marks before "(", "=", "/" and the like would read as a trigraph.
      {"a\?\?(b\?\?=c?", R"("a\?\?(b\?\?=c\?")"},
      {std::string_view("\x01\n\x7f\xff", 4), R"("\001\012\177\377")"},
  };
  for (const auto& c : cases) EXPECT_EQ(cpp_string(c.text), c.literal) << c.text;
}

TEST(BuildSourceText, ByteLiteralsNeverHoldTwoQuestionMarksInARow) {
  std::vector<std::uint8_t> bytes(300, '?');
  bytes.push_back('(');
  EXPECT_EQ(cpp_bytes(bytes).find("??"), std::string::npos);
}

}  // namespace
}  // namespace zenvel::context_gen
