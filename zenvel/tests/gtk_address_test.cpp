/*
 * Pins down the address rules. is_local_address accepts only the exact lowercase zenvel scheme
 * with host localhost followed by a slash. asset_key_for_path drops query and fragment and maps an
 * empty or root path to /index.html. start_address puts a bare entry file under the local origin
 * and leaves a full address unchanged.
 */
#include <gtest/gtest.h>

#include "gtk/address.h"

namespace zenvel::gtk {
namespace {

TEST(GtkAddress, OnlyTheProgramsOwnOriginIsLocal) {
  // A missing slash, an uppercase scheme, a host that merely begins with localhost, or the local
  // origin inside another address all count as not local.
  const std::pair<const char*, bool> cases[] = {
      {"zenvel://localhost/", true},
      {"zenvel://localhost/index.html", true},
      {"zenvel://localhost/assets/app.js?x=1#y", true},
      {"zenvel://localhost", false},
      {"zenvel://localhost.evil.example/", false},
      {"zenvel://other/", false},
      {"ZENVEL://localhost/", false},
      {"https://localhost/", false},
      {"http://zenvel://localhost/", false},
      {"about:blank", false},
      {"data:text/html,zenvel://localhost/", false},
      {"", false},
  };
  for (const auto& [address, local] : cases) EXPECT_EQ(is_local_address(address), local) << address;
}

TEST(GtkAddress, PathsMapToAssetKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},           {"", "/index.html"},
      {"/index.html", "/index.html"}, {"/assets/index-qABuXOZt.js", "/assets/index-qABuXOZt.js"},
      {"/icon.ico?v=2", "/icon.ico"}, {"/page.html#part", "/page.html"},
      {"?query", "/index.html"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key_for_path(path), key) << path;
}

TEST(GtkAddress, EntryFileBecomesLocalStartAddress) {
  EXPECT_EQ(start_address("index.html"), "zenvel://localhost/index.html");
  EXPECT_EQ(start_address("/bench.html"), "zenvel://localhost/bench.html");
  EXPECT_EQ(start_address("https://example.com/"), "https://example.com/");
}

}  // namespace
}  // namespace zenvel::gtk
