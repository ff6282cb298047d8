/*
 * Tests the filesystem and URL scope checks that are built from granted allow and deny entries. A
 * fixture lays out a temporary home folder, a neighbour outside it and symbolic links that cross
 * between them. It builds an FsScope from a grant with $HOME bound to that folder, and each test
 * asks whether given paths are allowed. The expected answers show that paths are judged by where
 * they resolve through .. and links, not by their text. A separate test builds a UrlScope from
 * pattern entries and checks which addresses it admits.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/fs/fs_scope.h"
#include "services/opener/url_scope.h"

namespace {

namespace fs = std::filesystem;

zenvel::GrantedScope home_scope() {
  nlohmann::json home = {{"path", "$HOME"}};
  nlohmann::json below = {{"path", "$HOME/**"}};
  return {{home, below, home, below}, {}};
}

// A home folder and a neighbour outside it, with links between them.
class ServicesFsScope : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs apart, and removing the folder first clears one left by
    // an earlier run that crashed.
    root_ = fs::temp_directory_path() / ("zenvel-scope-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(home() / "notes/deep");
    fs::create_directories(root_ / "outside");
    // home-other begins with the same text as home, so a check by string prefix would admit it;
    // the refusal test lists it.
    fs::create_directories(root_ / "home-other");
    std::ofstream(home() / "notes/a.qsum") << "1 + 1";
    std::ofstream(root_ / "outside/secret.txt") << "no";
    // escape leads out of home, shortcut stays inside it, and secret-link.txt is a file link that
    // points out.
    fs::create_directory_symlink(root_ / "outside", home() / "escape");
    fs::create_directory_symlink(home() / "notes", home() / "shortcut");
    fs::create_symlink(root_ / "outside/secret.txt", home() / "secret-link.txt");
    // The second argument binds $HOME to the fixture's home folder.
    auto scope = zenvel::fs::FsScope::from_granted(home_scope(), {home()});
    ASSERT_TRUE(scope.ok()) << scope.error().message;
    scope_ = std::move(scope).value();
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path home() const { return root_ / "home"; }

  fs::path root_;
  zenvel::fs::FsScope scope_;
};

TEST_F(ServicesFsScope, AllowsTheHomeFolderAndEverythingBelowIt) {
  for (const fs::path& path :
       {home(), home() / "notes", home() / "notes/a.qsum", home() / "notes/deep",
        home() / "notes/new-file.qsum", home() / "not/yet/there.qsum",
        home() / "notes/../notes/a.qsum", home() / "./notes/a.qsum", home() / "shortcut/a.qsum"}) {
    EXPECT_TRUE(scope_.allowed(path)) << path;
  }
}

TEST_F(ServicesFsScope, RefusesPathsThatResolveOutsideTheHomeFolder) {
  // Besides plain outside paths, the list has a missing folder followed by .., links that lead
  // out, and the empty path, which is refused too.
  for (const fs::path& path :
       {root_ / "outside/secret.txt", root_, fs::path("/etc/passwd"),
        home() / "../outside/secret.txt", home() / "notes/../../outside/secret.txt",
        home() / "missing/../../outside/secret.txt", home() / "escape",
        home() / "escape/secret.txt", home() / "escape/new.txt", home() / "secret-link.txt",
        root_ / "home-other/file", fs::path("")}) {
    EXPECT_FALSE(scope_.allowed(path)) << path;
  }
}

TEST_F(ServicesFsScope, ChecksRelativePathsFromTheWorkingFolder) {
  // The working folder is process-wide, so it is put back afterwards; EXPECT failures do not
  // return early, so the restore always runs.
  auto previous = fs::current_path();
  fs::current_path(home() / "notes");
  EXPECT_TRUE(scope_.allowed("a.qsum"));
  EXPECT_FALSE(scope_.allowed("../../outside/secret.txt"));
  fs::current_path(previous);
}

TEST_F(ServicesFsScope, DenyEntriesWinAndBadEntriesFailToBuild) {
  zenvel::GrantedScope granted = home_scope();
  granted.deny.push_back({{"path", "$HOME/notes/**"}});
  auto scope = zenvel::fs::FsScope::from_granted(granted, {home()});
  ASSERT_TRUE(scope.ok());
  EXPECT_FALSE(scope->allowed(home() / "notes/a.qsum"));
  EXPECT_TRUE(scope->allowed(home() / "other.qsum"));

  // Each of these fails to build: an unknown variable, a url key in a path scope, and a pattern
  // that is not absolute. An empty home path fails as well.
  EXPECT_FALSE(zenvel::fs::FsScope::from_granted({{{{"path", "$APPDATA/**"}}}, {}}, {home()}).ok());
  EXPECT_FALSE(zenvel::fs::FsScope::from_granted({{{{"url", "$HOME"}}}, {}}, {home()}).ok());
  EXPECT_FALSE(zenvel::fs::FsScope::from_granted({{{{"path", "relative/**"}}}, {}}, {home()}).ok());
  EXPECT_FALSE(zenvel::fs::FsScope::from_granted(home_scope(), {fs::path()}).ok());
  // A default-built scope allows nothing.
  EXPECT_FALSE(zenvel::fs::FsScope().allowed(home()));
}

TEST(ServicesUrlScope, AdmitsMailTelephoneAndWebAddressesOnly) {
  zenvel::GrantedScope granted{
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
      {}};
  auto scope = zenvel::opener::UrlScope::from_granted(granted);
  ASSERT_TRUE(scope.ok());
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c :
       {Case{"https://quillsum.example/", true}, Case{"https://", true},
        Case{"http://example.org/a?b=c", true}, Case{"mailto:someone@example.org", true},
        Case{"tel:+44123", true}, Case{"file:///etc/passwd", false},
        Case{"javascript:alert(1)", false}, Case{"ftp://example.org", false},
        Case{"zenvel://localhost/", false}, Case{" https://example.org", false},
        Case{"HTTPS://example.org", false}, Case{"", false}}) {
    EXPECT_EQ(scope->allowed(c.url), c.allowed) << c.url;
  }
  // A path entry is rejected when a URL scope is built.
  EXPECT_FALSE(zenvel::opener::UrlScope::from_granted({{{{"path", "x"}}}, {}}).ok());
}

}  // namespace
