/*
 * Tests the file service at three depths. FsScopeTest calls the scoped read and write functions
 * directly to check paths that escape $HOME, and the write's temporary-then-rename steps, which
 * the at_step hook can abandon or kill a forked child at. FsServiceRefusals and the dispatch test
 * go through TestApp, so access checks, error kinds and JSON answers are covered too. The
 * remaining tests call write_file_atomically, read_whole_file and the save helper on their own,
 * covering size limits, hard and symbolic links, modes, owners and in-place writes that fail.
 * Where a writer must die, hit a resource limit or drop root, it runs in a forked child so the
 * test process is untouched.
 */
#include <glib.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zenvel/plugins.h>

#include <clocale>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>

#include "services/fs/fs_service.h"
#include "services_fixture.h"

namespace zenvel {
namespace {

namespace stdfs = std::filesystem;
using fs::FsScope;
using fs::PathVariables;
using testing::TemporaryFolder;

// A file that cannot be opened gives an empty string, since the stream's iterator starts at its
// end.
std::string contents_of(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file. A failure to open is silent.
void put(const stdfs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sorted so comparisons do not depend on the folder's order. Hidden names are listed too, which is
// what lets a leftover temporary show up.
std::vector<std::string> names_in(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A home folder with a notebook in it, and beside it a folder the scope does not cover.
class FsScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(home() / "notes");
    stdfs::create_directories(outside());
    put(home() / "notes" / "budget.qsum", "rent = 1200\n");
    put(outside() / "secret.txt", "secret");
    stdfs::create_symlink(outside() / "secret.txt", home() / "secret-link.txt");
    stdfs::create_symlink(outside(), home() / "outside-link");
    scope = FsScope::from_granted(GrantedScope{{{{"path", "$HOME"}}, {{"path", "$HOME/**"}}}, {}},
                                  PathVariables{home()})
                .value();
  }

  [[nodiscard]] stdfs::path home() const { return root.path() / "home"; }
  [[nodiscard]] stdfs::path outside() const { return root.path() / "outside"; }

  TemporaryFolder root;
  FsScope scope;
};

TEST_F(FsScopeTest, ReadsAndWritesTextInsideTheHomeFolder) {
  const auto path = (home() / "notes" / "new.qsum").string();
  // Multi-byte UTF-8, a comment line and an empty line check that the text comes back byte for
  // byte.
  const std::string text = "price = 12.50 €\n// π and ü\n\nsum";
  ASSERT_TRUE(fs::write_text_file(scope, path, text));
  auto read = fs::read_text_file(scope, path);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value(), text);

  // Replacing keeps the file's permissions and leaves nothing else behind.
  ::chmod(path.c_str(), 0600);
  ASSERT_TRUE(fs::write_text_file(scope, path, "x = 1"));
  EXPECT_EQ(contents_of(path), "x = 1");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Only the two notebooks remain, so the replacement left no temporary behind.
  EXPECT_EQ(names_in(home() / "notes"), (std::vector<std::string>{"budget.qsum", "new.qsum"}));
}

TEST_F(FsScopeTest, RefusesEveryWayOutOfTheHomeFolder) {
  const std::string h = home().string();
  const std::string o = outside().string();
  // Each error message is expected to repeat the path as given, not the resolved one.
  const std::vector<std::string> paths = {
      o + "/secret.txt",                      // plainly outside
      h + "/../outside/secret.txt",           // ".." out
      h + "/notes/../../outside/secret.txt",  // ".." out from deeper down
      h + "/secret-link.txt",                 // a link to a file outside
      h + "/outside-link/secret.txt",         // through a link to a folder outside
      "/etc/passwd",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto read = fs::read_text_file(scope, path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "forbidden path: " + path);
    auto written = fs::write_text_file(scope, path, "overwritten");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "forbidden path: " + path);
  }
  // A new file through a link out is refused as well, and nothing appears outside.
  auto created = fs::write_text_file(scope, h + "/outside-link/planted.txt", "x");
  EXPECT_FALSE(created);
  EXPECT_EQ(contents_of(outside() / "secret.txt"), "secret");
  EXPECT_EQ(names_in(outside()), std::vector<std::string>{"secret.txt"});
}

TEST_F(FsScopeTest, InsideTheScopeMissingFilesAndFoldersReportTheirOwnError) {
  auto missing = fs::read_text_file(scope, (home() / "notes" / "none.qsum").string());
  ASSERT_FALSE(missing);
  // The message carries the system's text for the error, which in the test's usual locale is the
  // English one checked here.
  EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos);

  auto folder = fs::read_text_file(scope, (home() / "notes").string());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().message.find("Is a directory"), std::string::npos);

  // A write does not make missing folders.
  auto no_parent = fs::write_text_file(scope, (home() / "no-such-folder" / "a.qsum").string(), "x");
  EXPECT_FALSE(no_parent);
}

TEST_F(FsScopeTest, AWriteAbandonedBeforeTheRenameLeavesTheOldFileWhole) {
  const auto path = home() / "notes" / "budget.qsum";
  stdfs::path seen_temporary;
  fs::WriteOptions options;
  // at_step is called at each step of the write with the temporary's path. Returning false
  // abandons the write, and true lets it go on.
  options.at_step = [&](fs::WriteStep step, const stdfs::path& temporary) {
    if (step != fs::WriteStep::named)
      return true;
    seen_temporary = temporary;
    // The new text is complete on disk in the temporary file before the swap.
    EXPECT_EQ(contents_of(temporary), "rent = 1500\n");
    // The temporary sits in the target's own folder, so the rename that follows stays within one
    // file system.
    EXPECT_EQ(temporary.parent_path(), path.parent_path());
    return false;
  };
  auto written = fs::write_text_file(scope, path.string(), "rent = 1500\n", options);
  EXPECT_FALSE(written);
  EXPECT_FALSE(seen_temporary.empty());
  EXPECT_EQ(contents_of(path), "rent = 1200\n");
  // The abandoned temporary was removed, and only the old file remains.
  EXPECT_EQ(names_in(home() / "notes"), std::vector<std::string>{"budget.qsum"});
}

TEST_F(FsScopeTest, AWriterKilledAnywhereLeavesOneWholeTextAndNothingAfterTheNextWrite) {
  const auto path = home() / "notes" / "budget.qsum";
  const std::string old_text = "rent = 1200\n";
  const std::string new_text = std::string(1 << 20, 'x') + "\n";
  ::chmod(path.c_str(), 0640);
  struct Case {
    fs::WriteStep step;
    bool unnamed;
    bool replaced;       // whether the new text is in place when the writer dies
    bool leaves_behind;  // whether a temporary is left until the next write
  };
  // With an unnamed temporary, nothing has a name until the named step, so a death before then
  // leaves nothing behind. Without one, the temporary has a name from its creation, so every death
  // before replaced leaves one file. A death at replaced has the new text in place and no
  // temporary left.
  const std::vector<Case> cases = {
      {fs::WriteStep::created, true, false, false},
      {fs::WriteStep::half_written, true, false, false},
      {fs::WriteStep::flushed, true, false, false},
      {fs::WriteStep::named, true, false, true},
      {fs::WriteStep::replaced, true, true, false},
      // Where the system has no unnamed temporaries.
      {fs::WriteStep::created, false, false, true},
      {fs::WriteStep::half_written, false, false, true},
      {fs::WriteStep::named, false, false, true},
      {fs::WriteStep::replaced, false, true, false},
  };
  for (const auto& [step, unnamed, replaced, leaves_behind] : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(step)) + (unnamed ? " unnamed" : " named"));
    put(path, old_text);
    // The child has its own copy of the fixture. It kills itself at the chosen step, and _exit
    // keeps it from running the test framework's exit handling if it gets through.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      fs::WriteOptions options;
      options.unnamed_temporary = unnamed;
      options.at_step = [kill_at = step](fs::WriteStep reached, const stdfs::path&) {
        if (reached == kill_at)
          ::kill(::getpid(), SIGKILL);
        return true;
      };
      (void)fs::write_text_file(scope, path.string(), new_text, options);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(contents_of(path), replaced ? new_text : old_text);
    // 2 means the target plus one leftover temporary.
    EXPECT_EQ(names_in(path.parent_path()).size(), leaves_behind ? 2u : 1u);

    // The next write of the file clears what the dead one left and keeps the permissions.
    ASSERT_TRUE(fs::write_text_file(scope, path.string(), "rent = 1500\n"));
    EXPECT_EQ(contents_of(path), "rent = 1500\n");
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"budget.qsum"});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
  }
}

TEST_F(FsScopeTest, ALiveWritersTemporaryAndOtherFilesAreNotTakenForLeftovers) {
  const auto folder = home() / "notes";
  const auto path = folder / "budget.qsum";
  // Names that only look like a leftover of this file, or belong to another one.
  for (const char* name : {".budget.qsum.ABCDEFGH.tmp", ".budget.qsum.abc.tmp",
                           ".other.qsum.abcdefgh.tmp", "budget.qsum.abcdefgh.tmp"}) {
    put(folder / name, "keep");
  }
  // A writer in another process, stopped just before its rename: its temporary is live.
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fs::WriteOptions options;
    options.at_step = [&](fs::WriteStep step, const stdfs::path&) {
      if (step == fs::WriteStep::named) {
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
      }
      return true;
    };
    const bool ok =
        fs::write_text_file(scope, path.string(), "from the other writer\n", options).ok();
    ::_exit(ok ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // This write runs while the child's temporary is named and live. It must not remove it as a
  // leftover, or the child's rename would fail.
  ASSERT_TRUE(fs::write_text_file(scope, path.string(), "from this writer\n"));
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer's rename held";
  // The child renamed last, so its text stands.
  EXPECT_EQ(contents_of(path), "from the other writer\n");
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{".budget.qsum.ABCDEFGH.tmp", ".budget.qsum.abc.tmp",
                                      ".other.qsum.abcdefgh.tmp", "budget.qsum",
                                      "budget.qsum.abcdefgh.tmp"}));
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST(FsServiceTest, AnswersThePageThroughTheDispatch) {
  TemporaryFolder home;
  // The file holds the byte 0xff, which cannot start a UTF-8 sequence.
  put(home.path() / "bad-utf8.qsum",
      "a\xff"
      "b");
  testing::AppOptions options;
  options.home = home.path();
  options.plugins.push_back(plugins::fs());
  // Only these two commands are granted, which is what makes remove fail below.
  options.granted = {"plugin:fs|read_text_file", "plugin:fs|write_text_file"};
  auto test = testing::TestApp::make(std::move(options));
  ASSERT_TRUE(test) << test.error().message;
  auto& app = *test.value();

  const auto path = (home.path() / "a.qsum").string();
  auto written = app.call("plugin:fs|write_text_file", {{"path", path}, {"contents", "1 + 1\n"}});
  ASSERT_TRUE(written.ok) << written.err->dump();
  // A successful write answers with JSON null.
  EXPECT_EQ(*written.ok, nullptr);
  auto read = app.call("plugin:fs|read_text_file", {{"path", path}});
  ASSERT_TRUE(read.ok) << read.err->dump();
  EXPECT_EQ(*read.ok, "1 + 1\n");

  // Bytes that are not UTF-8 arrive as U+FFFD rather than failing the reply.
  auto bad =
      app.call("plugin:fs|read_text_file", {{"path", (home.path() / "bad-utf8.qsum").string()}});
  ASSERT_TRUE(bad.ok);
  EXPECT_EQ(*bad.ok,
            "a\xef\xbf\xbd"
            "b");

  auto outside = app.call("plugin:fs|read_text_file", {{"path", "/etc/hostname"}});
  ASSERT_TRUE(outside.err);
  EXPECT_EQ(*outside.err, (nlohmann::json{{"kind", "permission_denied"},
                                          {"message", "forbidden path: /etc/hostname"}}));

  // Without contents, the error is exactly the text missing_key_text gives for that command and
  // key.
  auto missing = app.call("plugin:fs|write_text_file", {{"path", path}});
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(*missing.err, missing_key_text("write_text_file", "contents"));

  // A command the capability does not grant never reaches the service.
  auto refused = app.call("plugin:fs|remove", {{"path", path}});
  EXPECT_TRUE(refused.err);
  EXPECT_TRUE(stdfs::exists(path));
}

// The service through the real dispatch, over a home folder holding one notebook.
class FsServiceRefusals : public ::testing::Test {
 protected:
  // read_file is granted as well, for the tests of raw reads.
  void SetUp() override {
    stdfs::create_directories(home.path() / "notes");
    put(notebook(), "rent = 1200\n");
    testing::AppOptions options;
    options.home = home.path();
    options.plugins.push_back(plugins::fs());
    options.granted = {"plugin:fs|read_text_file", "plugin:fs|read_file",
                       "plugin:fs|write_text_file"};
    auto made = testing::TestApp::make(std::move(options));
    ASSERT_TRUE(made) << made.error().message;
    app = std::move(made).value();
  }

  [[nodiscard]] stdfs::path notebook() const { return home.path() / "notes" / "ok.qsum"; }

  // Asserts the call fails with an error of that kind whose message holds `expected`.
  void expect_refused(const std::string& command, const nlohmann::json& payload,
                      std::string_view expected, std::string_view kind) {
    auto answer = app->call(command, payload);
    ASSERT_TRUE(answer.err) << (answer.ok ? answer.ok->dump() : "");
    ASSERT_TRUE(answer.err->is_object()) << *answer.err;
    EXPECT_EQ(answer.err->value("kind", ""), kind) << *answer.err;
    EXPECT_NE(answer.err->value("message", "").find(expected), std::string::npos) << *answer.err;
  }

  TemporaryFolder home;
  std::unique_ptr<testing::TestApp> app;
};

TEST_F(FsServiceRefusals, RefusesWhatIsNotARegularFileOrTooLargeOrHoldsANul) {
  using namespace std::string_literals;
  const std::string ok = notebook().string();
  const auto special = home.path() / "special";
  stdfs::create_directories(special / "folder");
  // Opening a FIFO for reading waits for a writer, so this case ends only if the service refuses
  // it without such a wait.
  ASSERT_EQ(::mkfifo((special / "fifo").c_str(), 0600), 0);
  // A character device like /dev/null, where the system lets us make one (as
  // root); the reading's own test covers the system's devices in any case.
  const bool have_device =
      ::mknod((special / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  // Sparse: one byte over the limit costs no disk.
  {
    // Written as one byte, then stretched with truncate to max_read_bytes + 1.
    std::ofstream(special / "huge.qsum").put('x');
    ASSERT_EQ(
        ::truncate((special / "huge.qsum").c_str(), static_cast<off_t>(fs::max_read_bytes + 1)), 0);
  }
  struct Case {
    std::string label;
    std::string path;
    std::string read_error;
    std::string write_error;  // empty: the write goes through
    std::string kind;         // of both errors
  };
  std::vector<Case> cases = {
      {"FIFO", (special / "fifo").string(), "not a regular file", "not a regular file",
       "not_a_file"},
      {"folder", (special / "folder").string(), "Is a directory", "Is a directory", "not_a_file"},
      {"over the size limit", (special / "huge.qsum").string(), "the file is larger than 64 MiB",
       "", "too_large"},
      {"NUL before a suffix", ok + "\0.bak"s, "it holds a NUL character",
       "it holds a NUL character", "failed"},
      {"NUL before a way out", ok + "\0/../../../etc/passwd"s, "it holds a NUL character",
       "it holds a NUL character", "failed"},
      {"NUL alone", "\0"s, "it holds a NUL character", "it holds a NUL character", "failed"},
  };
  if (have_device) {
    cases.push_back({"device", (special / "device").string(), "not a regular file",
                     "not a regular file", "not_a_file"});
  }
  for (const auto& [label, path, read_error, write_error, kind] : cases) {
    SCOPED_TRACE(label);
    expect_refused("plugin:fs|read_text_file", {{"path", path}}, read_error, kind);
    if (!write_error.empty()) {
      expect_refused("plugin:fs|write_text_file", {{"path", path}, {"contents", "overwritten"}},
                     write_error, kind);
    }
  }
  // The notebook is untouched and alone, so no NUL path was cut short and written there.
  EXPECT_EQ(contents_of(notebook()), "rent = 1200\n");
  EXPECT_EQ(names_in(notebook().parent_path()), std::vector<std::string>{"ok.qsum"});
  struct stat info {};
  // lstat checks the FIFO itself, which a write by rename would have replaced with a regular file.
  ASSERT_EQ(::lstat((special / "fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO stays what it was";
}

// The length comes from glib's output parameter, so NUL bytes in the decoded data survive. The
// buffer glib allocates is freed with g_free.
std::string from_base64(const std::string& text) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::string decoded(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return decoded;
}

TEST_F(FsServiceRefusals, ReadFileGivesTheExactBytesOfAnyFile) {
  using namespace std::string_literals;
  struct Case {
    std::string label;
    std::string bytes;
  };
  // "a" encodes to "YQ==", which checks the padding. The UTF-16 text holds NULs, hence the s
  // literal. The last case covers all 256 byte values.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"one byte, two padding characters", "a"},
      {"a byte-order mark", "\xef\xbb\xbfrent = 1200\n"},
      {"Latin-1", "caf\xe9 = 3\n"},
      {"UTF-16 with its mark", "\xff\xfe" "a\0=\0" "1\0"s},
      {"every byte value", [] {
         std::string all;
         for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
         return all;
       }()},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    const auto path = home.path() / "notes" / "bytes.qsum";
    put(path, bytes);
    auto answer = app->call("plugin:fs|read_file", {{"path", path.string()}});
    ASSERT_TRUE(answer.ok) << answer.err->dump();
    ASSERT_TRUE(answer.ok->is_string());
    EXPECT_EQ(from_base64(answer.ok->get<std::string>()), bytes);
  }
  expect_refused("plugin:fs|read_file", {{"path", "/etc/hostname"}}, "forbidden path",
                 "permission_denied");
  // SetUp makes only notes, so special does not exist in this fixture.
  expect_refused("plugin:fs|read_file", {{"path", (home.path() / "special").string()}},
                 "No such file", "not_found");
}

TEST_F(FsServiceRefusals, AReadOnlyFileIsNotReplaced) {
  const auto folder = home.path() / "notes";
  // None of these modes lets the owner write. A rename into the writable folder would still
  // succeed, so the refusal has to come from the file's own mode.
  for (const auto mode : {0444, 0400, 0440}) {
    SCOPED_TRACE(mode);
    const auto path = folder / "kept.qsum";
    put(path, "rent = 1200\n");
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    expect_refused("plugin:fs|write_text_file", {{"path", path.string()}, {"contents", "x"}},
                   "failed to write " + path.string() + ": the file is read-only", "read_only");
    EXPECT_EQ(contents_of(path), "rent = 1200\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, static_cast<mode_t>(mode));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"kept.qsum", "ok.qsum"}));
    ::chmod(path.c_str(), 0600);
  }
  // Write permission for the owner alone is enough, and a new file beside a read-only one is made.
  const auto writable = folder / "ok.qsum";
  ASSERT_EQ(::chmod(writable.c_str(), 0200), 0);
  auto written = app->call("plugin:fs|write_text_file", {{"path", writable.string()}, {"contents", "y"}});
  ASSERT_TRUE(written.ok) << written.err->dump();
  EXPECT_EQ(contents_of(writable), "y");
}

TEST_F(FsServiceRefusals, AWriteTooLargeToOpenAgainIsRefusedAndTheFileKept) {
  const auto path = notebook().string();
  // A text one byte over max_read_bytes is refused before anything is written, since a file that
  // large could not be read back.
  expect_refused("plugin:fs|write_text_file",
                 {{"path", path}, {"contents", std::string(fs::max_read_bytes + 1, 'a')}},
                 "failed to write " + path + ": the text is larger than 64 MiB", "too_large");
  EXPECT_EQ(contents_of(notebook()), "rent = 1200\n");
  EXPECT_EQ(names_in(notebook().parent_path()), std::vector<std::string>{"ok.qsum"});
  // Nor is a new file made for it.
  const auto fresh = home.path() / "notes" / "fresh.qsum";
  expect_refused("plugin:fs|write_text_file",
                 {{"path", fresh.string()}, {"contents", std::string(fs::max_read_bytes + 1, 'a')}},
                 "larger than 64 MiB", "too_large");
  EXPECT_FALSE(stdfs::exists(fresh));
}

TEST(FsWriteFileAtomically, TakesContentsUpToItsLimitInBytes) {
  testing::TemporaryFolder folder;
  const auto path = folder.path() / "a.qsum";
  put(path, "old");
  fs::WriteOptions options;
  // A limit of 8 bytes: the next text is four two-byte characters, exactly 8.
  options.limit = 8;
  // Eight bytes of UTF-8 in four characters: the bound counts bytes, as the read does.
  ASSERT_TRUE(fs::write_file_atomically(path, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", options).ok());
  EXPECT_EQ(contents_of(path), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  // Nine bytes, one over the limit. The old file and the folder stay as they were.
  auto over = fs::write_file_atomically(path, "123456789", options);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "failed to write " + path.string() +
                                      ": the text is larger than 8 bytes (as UTF-8), the most a "
                                      "file can hold and still be opened");
  EXPECT_EQ(contents_of(path), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"a.qsum"});

  // With the program's own bounds, the largest text written is one a read takes.
  ASSERT_TRUE(fs::write_file_atomically(path, std::string(fs::max_read_bytes, 'a')).ok());
  auto read_back = fs::read_whole_file(path);
  ASSERT_TRUE(read_back.ok()) << read_back.error().message;
  EXPECT_EQ(read_back.value().size(), fs::max_read_bytes);
}

TEST(FsReadWholeFile, RefusesDevicesAndFilesOverTheLimitOrGrowingPastIt) {
  // Outside any scope: the reading itself, on the system's own special files.
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/tty"}) {
    SCOPED_TRACE(device);
    auto read = fs::read_whole_file(device);
    // /dev/tty, for one, may not open without a terminal. Such a device is skipped, since the
    // point is the type check after opening.
    if (!read && read.error().message.find("failed to open") != std::string::npos)
      continue;  // no such device here, or not ours to open
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("not a regular file"), std::string::npos);
  }
  // A file of exactly the limit is read; one byte more is not.
  testing::TemporaryFolder folder;
  const auto path = folder.path() / "a.qsum";
  put(path, std::string(4096, 'a'));
  // 4096 bytes against a 4096 limit is read; 4097 against the same limit is refused.
  auto at_limit = fs::read_whole_file(path, 4096);
  ASSERT_TRUE(at_limit.ok());
  EXPECT_EQ(at_limit.value().size(), 4096u);
  put(path, std::string(4097, 'a'));
  auto over = fs::read_whole_file(path, 4096);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message,
            "failed to read " + path.string() + ": the file is larger than 4096 bytes");

  // The system's own files report a size of 0 and still have contents.
  auto grown = fs::read_whole_file("/proc/self/maps", 16);
  ASSERT_FALSE(grown);
  EXPECT_NE(grown.error().message.find("larger than 16 bytes"), std::string::npos);
}

// Sets a locale for the whole process, as GTK does at start-up, and puts the old one back.
class ProcessLocale {
 public:
  // The name setlocale returns may be overwritten by the next call, so it is copied into old_
  // before the new locale is set.
  explicit ProcessLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
    set_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  ~ProcessLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  [[nodiscard]] bool set() const { return set_; }

 private:
  std::string old_;
  bool set_ = false;
};

// With German system texts, the English words must be missing from the message, which shows the
// kind was found apart from the text.
TEST_F(FsServiceRefusals, ErrorsNameTheirKindInAnyLanguage) {
  const ProcessLocale german("de_DE.UTF-8");
  if (!german.set()) {
    GTEST_SKIP() << "no German locale here (Debian's locales-all has it)";
  }
  const auto notes = home.path() / "notes";
  const auto locked = notes / "locked.qsum";
  put(locked, "a = 1\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  struct Case {
    std::string label;
    std::string command;
    std::string path;
    std::string kind;
    std::string english;  // the words the system's English text would have had
  };
  const std::string read = "plugin:fs|read_file";
  const std::string write = "plugin:fs|write_text_file";
  // An empty english means the case has no system text to check.
  const std::vector<Case> cases = {
      {"a file deleted", read, (notes / "gone.qsum").string(), "not_found", "No such file"},
      {"a folder gone", write, (notes / "gone" / "a.qsum").string(), "not_found", "No such file"},
      {"a folder read", read, notes.string(), "not_a_file", "Is a directory"},
      {"a folder written", write, notes.string(), "not_a_file", "Is a directory"},
      {"outside the scope", read, "/etc/hostname", "permission_denied", ""},
      {"a read-only file", write, locked.string(), "read_only", ""},
  };
  for (const auto& [label, command, path, kind, english] : cases) {
    SCOPED_TRACE(label);
    // Both commands get the same payload, so read calls also carry contents.
    auto answer = app->call(command, {{"path", path}, {"contents", "x"}});
    ASSERT_TRUE(answer.err);
    ASSERT_TRUE(answer.err->is_object()) << *answer.err;
    EXPECT_EQ(answer.err->value("kind", ""), kind);
    const auto message = answer.err->value("message", "");
    EXPECT_NE(message.find(path), std::string::npos) << message;
    if (!english.empty()) {
      EXPECT_EQ(message.find(english), std::string::npos)
          << "the system's text is German: " << message;
    }
  }
  EXPECT_EQ(contents_of(locked), "a = 1\n");
}

// Saves through the path as the service would: resolved, then written.
Result<void> save(const stdfs::path& path, std::string_view text,
                  const fs::WriteOptions& options = {}) {
  // The path is resolved first, so a link is followed and the write lands on its target, as the
  // service does.
  return fs::write_file_atomically(ZENVEL_TRY(fs::resolve_path(path.string())), text, options);
}

// EXPECT rather than ASSERT: a failure is reported, and a zeroed stat comes back.
struct stat stat_of(const stdfs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(FsSaveKeepsWhatTheFileIs, HardLinksSymbolicLinksModeAndOwner) {
  struct Case {
    std::string label;
    std::vector<std::string> same_file;  // the names of the one file, the first one saved
    std::string link;                    // a symbolic link to it, saved in its place
    bool other_owner;                    // owned by another user, which only root can give a file
    bool same_inode;                     // written in place
  };
  // Extra hard links force a write in place, since a rename would split them. A symbolic link's
  // target and another user's file are replaced by rename, so their inode changes while links,
  // mode and owner stay.
  const std::vector<Case> cases = {
      {"a second hard link", {"a.qsum", "b.qsum"}, "", false, true},
      {"three names", {"a.qsum", "b.qsum", "c.qsum"}, "", false, true},
      {"a symbolic link's target", {"a.qsum"}, "link.qsum", false, false},
      {"another user's file, saved by root", {"a.qsum"}, "", true, false},
  };
  for (const auto& [label, same_file, link, other_owner, same_inode] : cases) {
    SCOPED_TRACE(label);
    // Only root can give a file another owner.
    if (other_owner && ::geteuid() != 0) {
      continue;
    }
    testing::TemporaryFolder folder;
    const auto first = folder.path() / same_file.front();
    put(first, "rent = 1200\n");
    ASSERT_EQ(::chmod(first.c_str(), 0640), 0);
    if (other_owner) {
      // Any owner other than the test's will do.
      ASSERT_EQ(::chown(first.c_str(), 4321, 4321), 0);
    }
    for (std::size_t i = 1; i < same_file.size(); ++i) {
      stdfs::create_hard_link(first, folder.path() / same_file[i]);
    }
    if (!link.empty()) {
      stdfs::create_symlink(first, folder.path() / link);
    }
    const auto names = names_in(folder.path());
    const auto before = stat_of(first);

    // A case with a link saves through the link, not the file itself.
    const auto saved = folder.path() / (link.empty() ? same_file.front() : link);
    const std::string text = "rent = 1500\nheat = 80\n";
    auto written = save(saved, text);
    ASSERT_TRUE(written) << written.error().message;

    for (const auto& name : same_file) {
      EXPECT_EQ(contents_of(folder.path() / name), text) << name;
    }
    if (!link.empty()) {
      EXPECT_TRUE(stdfs::is_symlink(folder.path() / link)) << "the link stays a link";
    }
    const auto after = stat_of(first);
    // An unchanged link count shows no hard link was split off.
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_ino == before.st_ino, same_inode);
    EXPECT_EQ(names_in(folder.path()), names);
  }
}

TEST(FsSaveKeepsWhatTheFileIs, AWriteInPlaceThatFailsPutsTheOldBytesBack) {
  const std::string old_text = "rent = 1200\nheat = 80\n";
  const std::string longer = std::string(1 << 20, 'x') + "\n";
  struct Case {
    std::string label;
    std::string text;
    std::optional<fs::WriteStep> abandon_at;  // none: the system refuses the bytes past 64 KiB
  };
  const std::vector<Case> cases = {
      {"abandoned half written", longer, fs::WriteStep::half_written},
      {"abandoned once on disk", longer, fs::WriteStep::flushed},
      {"shorter, abandoned once on disk", "r", fs::WriteStep::flushed},
      {"the file size limit passed", longer, std::nullopt},
  };
  for (const auto& [label, text, abandon_at] : cases) {
    SCOPED_TRACE(label);
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "a.qsum";
    const auto other = folder.path() / "b.qsum";
    put(path, old_text);
    // The hard link forces a write in place, and other reads the same file while the write is
    // under way.
    stdfs::create_hard_link(path, other);

    if (abandon_at) {
      std::string seen_at_step;
      fs::WriteOptions options;
      options.at_step = [&, step = *abandon_at](fs::WriteStep reached, const stdfs::path&) {
        if (reached != step) {
          return true;
        }
        seen_at_step = contents_of(other);
        return false;
      };
      auto written = save(path, text, options);
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().kind, ErrorKind::failed);
      // The file itself held the new bytes, or their first half, when the write was abandoned.
      const auto held = *abandon_at == fs::WriteStep::flushed ? text.size() : text.size() / 2;
      EXPECT_EQ(seen_at_step.substr(0, held), text.substr(0, held));
      if (*abandon_at == fs::WriteStep::flushed) {
        EXPECT_EQ(seen_at_step.size(), text.size());
      }
    } else {
      // The file size limit and the ignored SIGXFSZ apply only to the child. With the signal
      // ignored, a write past 64 KiB (65536 bytes) fails with an error instead of killing the
      // process.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit bound { 64 << 10, 64 << 10 };
        ::setrlimit(RLIMIT_FSIZE, &bound);
        auto written = save(path, text);
        ::_exit(!written && written.error().kind == ErrorKind::too_large ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write fails as too large";
    }
    // Both names show the old bytes, so the in-place write put them back.
    EXPECT_EQ(contents_of(path), old_text);
    EXPECT_EQ(contents_of(other), old_text);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"a.qsum", "b.qsum"}));
  }
}

TEST(FsSaveKeepsWhatTheFileIs, AFileWrittenInPlaceIsHeldToTheWritesBoundForItsOldBytes) {
  testing::TemporaryFolder folder;
  const auto path = folder.path() / "a.qsum";
  const auto other = folder.path() / "b.qsum";
  fs::WriteOptions options;
  options.limit = 8;
  // A write in place must hold the old bytes to restore them, so the limit bounds them too: an
  // 8-byte old file can be replaced by "ab", but a 9-byte one is refused.
  struct Case {
    std::string old_text;
    bool written;
  };
  for (const auto& [old_text, written] :
       std::vector<Case>{{"12345678", true}, {"123456789", false}}) {
    SCOPED_TRACE(old_text);
    // The link from the last round is removed so it can be made again to the new file.
    stdfs::remove(other);
    put(path, old_text);
    stdfs::create_hard_link(path, other);
    auto saved = save(path, "ab", options);
    EXPECT_EQ(saved.ok(), written);
    if (!written) {
      EXPECT_EQ(saved.error().kind, ErrorKind::too_large);
      EXPECT_EQ(saved.error().message, "failed to write " + path.string() +
                                           ": the file is larger than 8 bytes, too large to keep "
                                           "while it is written in place");
    }
    EXPECT_EQ(contents_of(other), written ? "ab" : old_text);
    EXPECT_EQ(contents_of(path), contents_of(other));
  }
}

// An id no account of the system's needs to have: a process that runs as it has no privilege.
constexpr uid_t unprivileged_id = 64123;

// Saves in a child process that, where this one is root, has given up root for
// an unprivileged user's id, so that the system refuses it what it refuses a
// user; gives "ok" or the kind of the failure.
std::string saved_as_user(const stdfs::path& path, std::string_view text) {
  int answer[2];
  if (::pipe(answer) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    std::string outcome = "could not give up root";
    // Groups go first, then the group id, then the user id. Once the user id is given up, the
    // process can no longer change the others.
    if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 &&
                             ::setresgid(unprivileged_id, unprivileged_id, unprivileged_id) == 0 &&
                             ::setresuid(unprivileged_id, unprivileged_id, unprivileged_id) == 0)) {
      auto written = save(path, text);
      outcome =
          written ? "ok"
                  : std::string(error_kind_name(written.error().kind.value_or(ErrorKind::failed)));
    }
    (void)!::write(answer[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  // The parent closed its write end, so the read below ends when the child exits and closes its
  // own.
  std::string outcome;
  char buffer[256];
  for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;) {
    outcome.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(answer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return outcome;
}

TEST(FsSaveKeepsWhatTheFileIs, AsAUserInAFolderThatTakesNoNewFileOrAFileOfAnotherOwner) {
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? unprivileged_id : ::geteuid();
  const gid_t group = root ? unprivileged_id : ::getegid();
  struct Case {
    std::string label;
    bool folder_locked;   // the user may not make a file in it
    bool exists;          // the file is there before the save
    bool root_owns_file;  // as root only: root's file, writable by everyone, in the user's folder
    std::string outcome;
  };
  // In a folder it may not write, the user can still save its own file in place, but cannot make a
  // new one. Root's 0666 file in the user's folder must also be written in place, or it would come
  // out owned by the user.
  const std::vector<Case> cases = {
      {"its own file in a locked folder", true, true, false, "ok"},
      {"a new file in a locked folder", true, false, false, "permission_denied"},
      {"root's writable file in its own folder", false, true, true, "ok"},
  };
  for (const auto& [label, folder_locked, exists, root_owns_file, outcome] : cases) {
    SCOPED_TRACE(label);
    if (root_owns_file && !root) {
      continue;
    }
    testing::TemporaryFolder root_folder;
    // 0755 lets the unprivileged user reach notes.
    ASSERT_EQ(::chmod(root_folder.path().c_str(), 0755), 0);
    const auto folder = root_folder.path() / "notes";
    stdfs::create_directory(folder);
    const auto path = folder / "a.qsum";
    if (exists) {
      put(path, "rent = 1200\n");
      ASSERT_EQ(::chmod(path.c_str(), root_owns_file ? 0666 : 0640), 0);
      if (!root_owns_file) {
        ASSERT_EQ(::chown(path.c_str(), user, group), 0);
      }
    }
    if (!folder_locked) {
      ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), folder_locked ? 0555 : 0755), 0);
    // With no file yet, the folder's stat fills the slot, and only the file's absence is checked
    // afterwards.
    const struct stat before = exists ? stat_of(path) : stat_of(folder);

    EXPECT_EQ(saved_as_user(path, "rent = 1500\n"), outcome);

    ::chmod(folder.c_str(), 0755);
    if (!exists) {
      EXPECT_FALSE(stdfs::exists(path));
      continue;
    }
    EXPECT_EQ(contents_of(path), "rent = 1500\n");
    const auto after = stat_of(path);
    // The same inode and owner show the file was written in place, not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"a.qsum"});
  }
}

}  // namespace
}  // namespace zenvel
