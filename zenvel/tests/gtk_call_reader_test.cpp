/*
 * Checks CallReader's buffer policy. A call of ordinary size leaves its grown buffers kept for the
 * next call. A call above kept_call_bytes is still read in full, but its buffers are given back
 * afterwards. So kept_capacity then drops below even an ordinary call's size.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "gtk/call_reader.h"

namespace zenvel::gtk {
namespace {

std::string write_call(std::size_t contents_bytes) {
  // Only the contents string scales, so contents_bytes sets the call's size, give or take a few
  // dozen bytes of framing.
  return R"({"cmd":"plugin:fs|write_text_file","payload":{"path":"/n.qsum","contents":")" +
         std::string(contents_bytes, 'x') + R"("}})";
}

std::size_t contents_size(const Result<CallMessage>& call) {
  return std::get<nlohmann::json>(call.value().body)["contents"]
      .get_ref<const std::string&>()
      .size();
}

TEST(GtkCallReader, KeepsItsBuffersForUsualCallsAndGivesBackWhatALargeOneGrew) {
  CallReader reader;
  const std::size_t usual = 1024 * 1024;
  auto first = reader.read(write_call(usual));
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(contents_size(first), usual);
  const auto kept = reader.kept_capacity();
  EXPECT_GE(kept, usual);
  auto again = reader.read(write_call(usual / 2));
  ASSERT_TRUE(again);
  EXPECT_EQ(reader.kept_capacity(), kept) << "the next usual call reuses the buffers";

  const std::size_t large = CallReader::kept_call_bytes + 1024 * 1024;
  auto big = reader.read(write_call(large));
  ASSERT_TRUE(big) << big.error().message;
  EXPECT_EQ(contents_size(big), large);
  EXPECT_LT(reader.kept_capacity(), usual) << "the large call's buffers are still held";

  // After the large call an ordinary one still reads whole, growing the buffers again.
  auto after = reader.read(write_call(usual));
  ASSERT_TRUE(after);
  EXPECT_EQ(contents_size(after), usual);
}

}  // namespace
}  // namespace zenvel::gtk
