/*
 * Tests the access authority built from the generated application context. It covers which calls
 * pass, given the command, the window and the page origin. It also covers the shape of the
 * resolved grant table and its global scopes, how an authority built from an edited copy of the
 * table behaves, and window label glob patterns. Every test reads the one shared authority; the
 * tests that edit take a copy of its table first, so the shared one never changes.
 */
#include <gtest/gtest.h>
#include <zenvel/access.h>
#include <zenvel/app.h>

#include <algorithm>
#include <string>

#include "generated_context.h"

namespace {

// The function-local static is built once, on first use, and kept for the rest of the process, so
// every test checks the same authority.
const zenvel::AccessAuthority& authority() {
  static const zenvel::ApplicationContext context =
      quillsum::generated_context_new(quillsum::generated_asset_table());
  return context.authority;
}

struct AccessCase {
  const char* command;
  const char* window;
  const char* page_url;
  bool allowed;
};

class CoreAccessCheck : public testing::TestWithParam<AccessCase> {};

TEST_P(CoreAccessCheck, FollowsTheCapabilityOfTheMainWindow) {
  const AccessCase& c = GetParam();
  // The case's window label fills both label slots of the call site, and the origin comes from the
  // page address alone.
  zenvel::CallSite call{c.command, c.window, c.window, zenvel::origin_of(c.page_url)};
  auto result = authority().check(call);
  EXPECT_EQ(result.ok(), c.allowed);
  // A refusal must name the refused command in its message; a pass must carry at least one entry.
  if (!result.ok()) {
    EXPECT_NE(result.error().message.find(c.command), std::string::npos) << result.error().message;
  } else {
    EXPECT_FALSE(result.value().empty());
  }
}

// "main-2" shows that labels match exactly, not by prefix. "localhost.evil" and the https page
// show that only the host's own address is local. set_title, close, fs size and app_show have no
// grant. A key that merely starts with a granted one is refused.
INSTANTIATE_TEST_SUITE_P(
    Calls, CoreAccessCheck,
    testing::Values(
        AccessCase{"evaluate_notebook", "main", "zenvel://localhost/index.html", true},
        AccessCase{"evaluate_notebook", "other", "zenvel://localhost/index.html", false},
        AccessCase{"evaluate_notebook", "main-2", "zenvel://localhost/index.html", false},
        AccessCase{"evaluate_notebook", "main", "https://quillsum.example/index.html", false},
        AccessCase{"evaluate_notebook", "main", "zenvel://localhost.evil/", false},
        AccessCase{"plugin:fs|read_text_file", "main", "zenvel://localhost/", true},
        AccessCase{"plugin:fs|write_text_file", "main", "zenvel://localhost/", true},
        AccessCase{"plugin:opener|open_url", "main", "zenvel://localhost/", true},
        AccessCase{"plugin:window|title", "main", "zenvel://localhost/", true},
        AccessCase{"plugin:window|set_title", "main", "zenvel://localhost/", false},
        AccessCase{"plugin:window|set_theme", "main", "zenvel://localhost/", true},
        AccessCase{"plugin:window|set_theme", "other", "zenvel://localhost/", false},
        AccessCase{"plugin:window|close", "main", "zenvel://localhost/", false},
        AccessCase{"plugin:fs|size", "main", "zenvel://localhost/", false},
        AccessCase{"plugin:app|app_show", "main", "zenvel://localhost/", false},
        AccessCase{"evaluate_notebook_extra", "main", "zenvel://localhost/", false}));

// Every grant must name only the main window, no webviews and the local origin. Each key has one
// or two grants, and exactly seven keys have two.
TEST(CoreAccessTable, HoldsTheGrantedKeysWithSevenDoubleGrants) {
  const auto& table = authority().table();
  // The specified keys and the window's colour scheme, which the page hands to the toolkit.
  EXPECT_EQ(table.allowed_commands.size(), 129u);
  EXPECT_TRUE(table.allowed_commands.contains("plugin:window|set_theme"));
  std::vector<std::string> doubles;
  for (const auto& [key, grants] : table.allowed_commands) {
    ASSERT_FALSE(grants.empty()) << key;
    // A key is recorded before the size bound is checked, so a key with more than two grants is
    // both reported and kept out of the doubles list.
    if (grants.size() == 2)
      doubles.push_back(key);
    EXPECT_LE(grants.size(), 2u) << key;
    for (const auto& grant : grants) {
      ASSERT_EQ(grant.windows.size(), 1u) << key;
      EXPECT_EQ(grant.windows[0].text(), "main") << key;
      EXPECT_TRUE(grant.webviews.empty()) << key;
      EXPECT_EQ(grant.origin, zenvel::CallOrigin::local) << key;
    }
  }
  // The expected list is sorted, so this comparison passes only if the table yields its keys in
  // sorted order.
  EXPECT_EQ(doubles, (std::vector<std::string>{
                         "plugin:fs|exists", "plugin:fs|mkdir", "plugin:fs|read_dir",
                         "plugin:fs|read_file", "plugin:fs|read_text_file",
                         "plugin:fs|read_text_file_lines", "plugin:fs|read_text_file_lines_next"}));
  EXPECT_TRUE(table.denied_commands.empty());
  EXPECT_TRUE(table.has_app_manifest);
  EXPECT_EQ(authority().manifests().size(), 16u);
}

TEST(CoreAccessTable, HoldsTheKeysOfEveryService) {
  const auto& table = authority().table();
  std::map<std::string, int> per_service;
  for (const auto& [key, grants] : table.allowed_commands) {
    // Plugin keys have the form plugin:<service>|<command>. The substring starts after the seven
    // characters of "plugin:" and runs up to the bar, so "plugin:fs|mkdir" gives "fs". Keys
    // without the prefix are counted as "<program>".
    std::string service =
        key.starts_with("plugin:") ? key.substr(7, key.find('|') - 7) : "<program>";
    ++per_service[service];
  }
  // These counts add up to 129, which is the table size checked above.
  EXPECT_EQ(per_service, (std::map<std::string, int>{{"<program>", 1},
                                                     {"app", 7},
                                                     {"dialog", 5},
                                                     {"event", 4},
                                                     {"fs", 26},
                                                     {"image", 5},
                                                     {"menu", 22},
                                                     {"opener", 2},
                                                     {"path", 8},
                                                     {"process", 2},
                                                     {"resources", 1},
                                                     {"tray", 11},
                                                     {"updater", 4},
                                                     {"webview", 4},
                                                     {"window", 27}}));
}

TEST(CoreAccessTable, GlobalScopesAreTheHomeFolderAndFourAddressKinds) {
  const auto& scopes = authority().table().global_scopes;
  ASSERT_EQ(scopes.size(), 2u);
  nlohmann::json home = {{"path", "$HOME"}};
  nlohmann::json below = {{"path", "$HOME/**"}};
  // Each fs entry appears twice, in grant order, so resolution appends the scopes of every grant
  // without merging duplicates.
  EXPECT_EQ(scopes.at("fs").allow, (std::vector<nlohmann::json>{home, below, home, below}));
  EXPECT_TRUE(scopes.at("fs").deny.empty());
  EXPECT_EQ(scopes.at("opener").allow, (std::vector<nlohmann::json>{{{"url", "mailto:*"}},
                                                                    {{"url", "tel:*"}},
                                                                    {{"url", "http://*"}},
                                                                    {{"url", "https://*"}}}));
  EXPECT_TRUE(scopes.at("opener").deny.empty());
}

// A table without the program command's grant refuses that command when the program has a
// manifest. Without a manifest, program commands pass unchecked, but a service key with no grant
// is still refused.
TEST(CoreAccessAuthority, ProgramCommandNeedsItsGrantWhenTheProgramHasAManifest) {
  zenvel::ResolvedAccessTable table = authority().table();
  table.allowed_commands.erase("evaluate_notebook");
  zenvel::CallSite call{"evaluate_notebook", "main", "main", zenvel::CallOrigin::local};

  zenvel::AccessAuthority with_manifest({}, table);
  EXPECT_FALSE(with_manifest.check(call).ok());

  table.has_app_manifest = false;
  zenvel::AccessAuthority without_manifest({}, table);
  EXPECT_TRUE(without_manifest.check(call).ok());
  zenvel::CallSite service_call{"plugin:window|set_title", "main", "main",
                                zenvel::CallOrigin::local};
  EXPECT_FALSE(without_manifest.check(service_call).ok());
}

TEST(CoreAccessAuthority, DenialWinsOverAGrant) {
  zenvel::ResolvedAccessTable table = authority().table();
  // The denial repeats exactly the grants that allow the key, so the refusal shows that a matching
  // denial overrides a grant.
  table.denied_commands["plugin:fs|read_text_file"] =
      table.allowed_commands.at("plugin:fs|read_text_file");
  zenvel::AccessAuthority denying({}, table);
  auto result =
      denying.check({"plugin:fs|read_text_file", "main", "main", zenvel::CallOrigin::local});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("plugin:fs|read_text_file"), std::string::npos);
}

// A trailing star matches any suffix, including an empty one, but the match is anchored at the
// start. Without a star the match is exact. An empty pattern and one containing a space fail to
// compile.
TEST(CoreWindowLabelPattern, MatchesGlobsAndRefusesBadPatterns) {
  auto star = zenvel::WindowLabelPattern::compile("doc-*");
  ASSERT_TRUE(star.ok());
  EXPECT_TRUE(star->matches("doc-"));
  EXPECT_TRUE(star->matches("doc-12"));
  EXPECT_FALSE(star->matches("do"));
  EXPECT_FALSE(star->matches("xdoc-1"));
  auto exact = zenvel::WindowLabelPattern::compile("main");
  ASSERT_TRUE(exact.ok());
  EXPECT_TRUE(exact->matches("main"));
  EXPECT_FALSE(exact->matches("mains"));
  EXPECT_FALSE(exact->matches(""));
  EXPECT_FALSE(zenvel::WindowLabelPattern::compile("").ok());
  EXPECT_FALSE(zenvel::WindowLabelPattern::compile("main window").ok());
}

}  // namespace
