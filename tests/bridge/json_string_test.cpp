#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "json_writer.h"

namespace quillsum {
namespace {

// One byte at a time, as the JSON writer's standard escaping has it.
std::string escaped_byte_by_byte(const std::string& text) {
  std::string out = "\"";
  for (const char byte : text) {
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(byte) < 0x20) {
          char code[7];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(byte));
          out += code;
        } else {
          out += byte;
        }
    }
  }
  return out + "\"";
}

// The writer passes over plain text a word at a time: a byte that needs an
// escape must be found wherever it stands in a word, next to any byte.
TEST(JsonString, EscapesEveryByteThatNeedsItAtEveryPlaceOfAWord) {
  const std::string plain = "total = 12.5kg \xe2\x82\xac \x7f\xff~ ab";
  for (int c = 0; c < 256; ++c) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << c << " at " << at);
      std::string text = plain;
      text.insert(at, 1, static_cast<char>(c));
      std::string out;
      write_json_string(out, text);
      EXPECT_EQ(out, escaped_byte_by_byte(text));
    }
  }
}

}  // namespace
}  // namespace quillsum
