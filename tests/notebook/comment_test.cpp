/*
 * Tests split_comment and split_line_at, which cut a notebook line into code and an optional
 * trailing comment. The parameterised tables pin the rules. A '#' starts a comment anywhere, while
 * '//' starts one only at the line start or after white space. The leftmost marker takes the rest
 * of the line, and the comment is trimmed of trailing white space. Malformed UTF-8 comes out with
 * replacement characters. A loop test drives split_line_at with a character position, and a last
 * test checks that both functions agree on a long multi-byte line.
 */
#include "notebook/comment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "notebook/unicode.h"

namespace quillsum::notebook {
namespace {

// One table row: the input line, the expected code part, and the expected comment, absent when the
// line has none.
struct SplitCase {
  std::string line;
  std::string code;
  std::optional<std::string> comment;
};

// gtest calls PrintTo to show a failing parameter, so a failure reads as the quoted line rather
// than as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << '"' << c.line << '"';
}

class SplitCommentTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommentTable, CutsAtTheLeftmostMarker) {
  const SplitCase& c = GetParam();
  const SplitLine split = split_comment(c.line);
  EXPECT_EQ(split.code, c.code);
  EXPECT_EQ(split.comment, c.comment);
}

// '//' glued to a preceding character stays code, as "10//2" and "€//x" show, but '#' cuts even
// when glued, as "x = 3#total" shows. Whitespace is judged by Unicode, so the wider space
// characters count before '//' while a zero-width character and a look-alike of '#' do not.
const SplitCase markers_cases[] = {
    SplitCase{"", "", std::nullopt},
    SplitCase{"5 + 5 # note", "5 + 5 ", "# note"},
    SplitCase{"#", "", "#"},
    SplitCase{"// heading", "", "// heading"},
    SplitCase{"10 // 2", "10 ", "// 2"},
    SplitCase{"10//2", "10//2", std::nullopt},
    SplitCase{"/", "/", std::nullopt},
    SplitCase{"x /", "x /", std::nullopt},
    SplitCase{"x = 3#total", "x = 3", "#total"},
    SplitCase{"5 // a # b", "5 ", "// a # b"},
    SplitCase{"5//a # b", "5//a ", "# b"},
    SplitCase{"price # a # b", "price ", "# a # b"},
    SplitCase{"x ///", "x ", "///"},
    SplitCase{"a\t//b", "a\t", "//b"},
    SplitCase{"a\u00A0//b", "a\u00A0", "//b"},
    SplitCase{"a\u3000//b", "a\u3000", "//b"},
    SplitCase{"a\r//b", "a\r", "//b"},
    SplitCase{"1 # note  \r", "1 ", "# note"},
    SplitCase{"1 #\u2028\u00A0", "1 ", "#"},
    SplitCase{"12 € # euro", "12 € ", "# euro"},
    SplitCase{"€//x", "€//x", std::nullopt},
    SplitCase{"1 \uFF03 note", "1 \uFF03 note", std::nullopt},
    SplitCase{"a\u200B//b", "a\u200B//b", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Markers, SplitCommentTable, ::testing::ValuesIn(markers_cases));

// Malformed bytes never crash the split and come out as one U+FFFD per
// maximal subpart; a lone 0x85 byte is not U+0085 and so not white space.
const SplitCase malformed_utf8_cases[] = {
    SplitCase{"\xFF # x", "\uFFFD ", "# x"},
    SplitCase{"1\xE2\x82", "1\uFFFD", std::nullopt},
    SplitCase{"\xE2\x82# x\xC3", "\uFFFD", "# x\uFFFD"},
    SplitCase{"\xF0\x80\x80#", "\uFFFD\uFFFD\uFFFD", "#"},
    SplitCase{"\xE1\x80\x41", "\uFFFDA", std::nullopt},
    SplitCase{"\xED\xA0\x80 #", "\uFFFD\uFFFD\uFFFD ", "#"},
    SplitCase{"a\x85//b", "a\uFFFD//b", std::nullopt},
    SplitCase{"a\xC2\x85//b", "a\u0085", "//b"},
    SplitCase{"a\xC2//b", "a\uFFFD//b", std::nullopt},
    SplitCase{"# \xF4\x90\x80\x80", "", "# \uFFFD\uFFFD\uFFFD\uFFFD"},
    SplitCase{"\uFFFD #", "\uFFFD ", "#"},
};
INSTANTIATE_TEST_SUITE_P(MalformedUtf8, SplitCommentTable,
                         ::testing::ValuesIn(malformed_utf8_cases));

struct AtCase {
  std::u32string line;
  std::size_t position;
  std::string code;
  std::optional<std::string> comment;
};

// The position counts characters, not bytes, so in "12 € # euro" the '#' is at 5. The code keeps
// everything before the position untrimmed. The rest, trimmed at both ends, is the comment whether
// or not it starts with a marker. A blank rest, or a position at or past the end such as 99, gives
// no comment.
TEST(SplitLineAt, CutsAtACharacterPosition) {
  const AtCase cases[] = {
      {U"", 0, "", std::nullopt},
      {U"12 € # euro", 5, "12 € ", "# euro"},
      {U"ab", 2, "ab", std::nullopt},
      {U"ab \t\u00A0", 2, "ab", std::nullopt},
      {U"ab", 99, "ab", std::nullopt},
      {U"x\U0001F600 y  ", 1, "x", "\U0001F600 y"},
      {U" # ", 0, "", "#"},
  };
  for (const AtCase& c : cases) {
    const SplitLine split = split_line_at(c.line, c.position);
    EXPECT_EQ(split.code, c.code) << encode_utf8(c.line) << " at " << c.position;
    EXPECT_EQ(split.comment, c.comment) << encode_utf8(c.line) << " at " << c.position;
  }
}

// split_comment cuts where split_line_at would, however long the line or
// however many multi-byte characters stand before the marker.
TEST(SplitComment, AgreesWithSplitLineAtOnLongLines) {
  // Each "€x/" adds three characters but five bytes, so byte and character offsets drift apart. A
  // lone '/' is never followed by white space, so it forms no marker. After 5000 pieces the space
  // sits at character 15000 and the first '/' of the marker at 15001, the position passed below.
  std::string line;
  for (int i = 0; i < 5000; ++i) {
    line += "€x/";
  }
  line += " //c\t";
  const std::u32string chars = decode_utf8(line);
  EXPECT_EQ(split_comment(line), split_line_at(chars, 3 * 5000 + 1));
}

}  // namespace
}  // namespace quillsum::notebook
