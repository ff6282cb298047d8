// Every short byte string over an alphabet of markers, operators, number and
// unit characters, white space and broken UTF-8 goes through the comment
// split, the lexer and the parser; the results must keep their invariants.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "notebook/comment.h"
#include "notebook/parser.h"
#include "notebook/unicode.h"

namespace quillsum::notebook {
namespace {

constexpr std::string_view alphabet("#/ 1,.$k(-%a\xC2\xA0\xE2\x82\xAC\xFF\x80", 20);

void check_line(const std::string& line) {
  const SplitLine split = split_comment(line);
  EXPECT_EQ(to_valid_utf8(split.code), split.code) << ::testing::PrintToString(line);
  if (split.comment) {
    const std::string& comment = *split.comment;
    ASSERT_FALSE(comment.empty()) << ::testing::PrintToString(line);
    EXPECT_TRUE(comment.front() == '#' || comment.front() == '/');
    EXPECT_EQ(trim_white_space(std::string_view(comment)), comment);
    EXPECT_EQ(to_valid_utf8(comment), comment);
  }
  // The cut is where split_line_at would make it.
  const std::size_t position = decode_utf8(split.code).size();
  EXPECT_EQ(split_line_at(decode_utf8(line), position), split) << ::testing::PrintToString(line);

  const TokenizeResult tokens = tokenize_line(line);
  const ParseLineResult parsed = parse_line(line);
  if (tokens) {
    ASSERT_FALSE(tokens->empty());
    EXPECT_TRUE(std::holds_alternative<token::End>(tokens->back()));
    for (std::size_t i = 0; i + 1 < tokens->size(); ++i) {
      EXPECT_FALSE(std::holds_alternative<token::End>((*tokens)[i]));
    }
  } else {
    // A lexer failure is the parse result, whatever else is wrong.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), tokens.error()) << ::testing::PrintToString(line);
  }
}

TEST(SyntaxRobustness, AllShortLinesKeepTheInvariants) {
  for (const char a : alphabet) {
    check_line({a});
    for (const char b : alphabet) {
      check_line({a, b});
      for (const char c : alphabet) {
        check_line({a, b, c});
      }
    }
  }
}

}  // namespace
}  // namespace quillsum::notebook
