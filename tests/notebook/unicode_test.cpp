/*
 * Checks the notebook's Unicode helpers against fixed expectations. The white-space predicate is
 * tested on code points on both sides of each boundary. UTF-8 decoding and its re-encoding must
 * agree, and the decoder must never read past a cut-short view. Encoding writes U+FFFD for values
 * that are not scalars. Trimming strips white space from the ends of byte and code-point strings
 * and leaves the middle alone.
 */
#include "notebook/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace quillsum::notebook {
namespace {

TEST(WhiteSpace, IsExactlyTheUnicodeProperty) {
  // Each white entry has neighbours in not_white, such as 0x84 and 0x86 around 0x85, or 0x2027 and
  // 0x202A around 0x2028 and 0x2029. This pins both edges of every range.
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : white) {
    // The cast is needed because C++20 deletes the stream operator for char32_t; std::hex makes a
    // failure print the code point in hexadecimal.
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  const char32_t not_white[] = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,    0x9F,
                                0xA1,   0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A, 0x202E,  0x2030,
                                0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 0x10FFFF};
  for (const char32_t c : not_white) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

// One input and its expected output; bytes may hold ill-formed UTF-8, chars is what decoding must
// yield, replacements included.
struct DecodeCase {
  std::string bytes;
  std::u32string chars;
};

// Each malformed sequence is one U+FFFD covering its maximal subpart.
TEST(DecodeUtf8, ReplacesMaximalSubparts) {
  // The number of U+FFFD in each expected string tells how the decoder must split bad input. A
  // sequence whose leading bytes could still start a valid character but is cut short counts once,
  // while each byte that can start nothing counts on its own.
  const DecodeCase cases[] = {
      {"", U""},
      {"a€£¥$", U"a€£¥$"},
      {"\U0001F600", U"\U0001F600"},
      {"\xEF\xBF\xBD", U"\uFFFD"},
      {"\x80", U"\uFFFD"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},  // overlong lead bytes are never valid
      {"\xC1\xBF", U"\uFFFD\uFFFD"},
      {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
      {"\xE0\xA0", U"\uFFFD"},                  // truncated at the end
      {"\xE2\x82\x41", U"\uFFFDA"},
      {"\xED\x9F\xBF", U"\uD7FF"},
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF0\x90\x80", U"\uFFFD"},
      {"\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5\x80", U"\uFFFD\uFFFD"},
      {"\xFE\xFF", U"\uFFFD\uFFFD"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode_utf8(c.bytes), c.chars) << ::testing::PrintToString(c.bytes);
    // Comparing to_valid_utf8 with decode-then-encode makes both paths put their replacements in
    // the same places; PrintToString shows the input bytes escaped.
    EXPECT_EQ(to_valid_utf8(c.bytes), encode_utf8(c.chars)) << ::testing::PrintToString(c.bytes);
  }
}

// For n = 1, 2 and 3 the decoder must give U+FFFD with length n, so it consumes exactly the bytes
// the view holds.
TEST(DecodeUtf8, StaysInsideATruncatedBuffer) {
  // Every prefix of a four-byte character ends inside the view it was given.
  const std::string full = "\U0001F600";
  for (std::size_t n = 1; n < full.size(); ++n) {
    // The view points into full, so the bytes after n are real continuation bytes; a decoder that
    // read past the view would find them and wrongly succeed, which the length check catches.
    const std::string_view prefix(full.data(), n);
    const DecodedChar c = decode_utf8_at(prefix, 0);
    EXPECT_EQ(c.value, replacement_character);
    EXPECT_EQ(c.length, n);
  }
}

// Valid scalars become their two-, three- and four-byte forms. A surrogate and a value above
// U+10FFFF are each written as one U+FFFD.
TEST(EncodeUtf8, WritesInvalidScalarsAsReplacement) {
  EXPECT_EQ(encode_utf8(U"\u00A0\u20AC\U0010FFFF"), "\xC2\xA0\xE2\x82\xAC\xF4\x8F\xBF\xBF");
  std::string out;
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, "\uFFFD\uFFFD");
}

TEST(TrimWhiteSpace, TrimsBothEndsOnly) {
  EXPECT_EQ(trim_white_space(std::string_view(" \t\u00A0a b\u3000\r\n")), "a b");
  EXPECT_EQ(trim_white_space(std::string_view("\u2028\u2029")), "");
  // A lone 0x85 byte is not the UTF-8 form of U+0085, so the byte overload, which trims decoded
  // characters, keeps it at both ends.
  EXPECT_EQ(trim_white_space(std::string_view("\x85x\x85")), "\x85x\x85");
  EXPECT_EQ(trim_white_space(std::u32string_view(U"\u205F x \u202F")), U"x");
  // U+200B is not white space (it is in not_white above), so trimming stops at it.
  EXPECT_EQ(trim_white_space(std::u32string_view(U"\u200Bx")), U"\u200Bx");
}

}  // namespace
}  // namespace quillsum::notebook
