#include <gtest/gtest.h>

#include "context_gen/source_text.h"

namespace zenvel::build {
namespace {

// Page bytes become string literals: each must read back as the same bytes,
// and no run of them may form a trigraph (??/ would hide a quotation mark).
TEST(BuildSourceText, BytesBecomeALiteralWithoutTrigraphs) {
  // Put together, so that this file holds no trigraph of its own.
  const std::string marks = std::string("a?") + "?/b?" + "?=c?";
  EXPECT_EQ(cpp_string(marks), R"("a\?\?/b\?\?=c\?")");
  EXPECT_EQ(cpp_string(std::string("\"\\\x01\x7f\xff", 5)), R"("\"\\\001\177\377")");
  EXPECT_EQ(cpp_string(""), R"("")");
}

}  // namespace
}  // namespace zenvel::build
