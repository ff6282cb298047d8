#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zenvel/plugins.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "services/fs/fs_service.h"
#include "services_fixture.h"

namespace zenvel {
namespace {

namespace stdfs = std::filesystem;
using fs::FsScope;
using fs::PathVariables;
using testing::TemporaryFolder;

std::string contents_of(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void put(const stdfs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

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
  EXPECT_EQ(names_in(home() / "notes"), (std::vector<std::string>{"budget.qsum", "new.qsum"}));
}

TEST_F(FsScopeTest, RefusesEveryWayOutOfTheHomeFolder) {
  const std::string h = home().string();
  const std::string o = outside().string();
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
  EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos);

  auto folder = fs::read_text_file(scope, (home() / "notes").string());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().message.find("Is a directory"), std::string::npos);

  auto no_parent = fs::write_text_file(scope, (home() / "no-such-folder" / "a.qsum").string(), "x");
  EXPECT_FALSE(no_parent);
}

TEST_F(FsScopeTest, AWriteAbandonedBeforeTheRenameLeavesTheOldFileWhole) {
  const auto path = home() / "notes" / "budget.qsum";
  stdfs::path seen_temporary;
  fs::WriteOptions options;
  options.at_step = [&](fs::WriteStep step, const stdfs::path& temporary) {
    if (step != fs::WriteStep::named)
      return true;
    seen_temporary = temporary;
    // The new text is complete on disk in the temporary file before the swap.
    EXPECT_EQ(contents_of(temporary), "rent = 1500\n");
    EXPECT_EQ(temporary.parent_path(), path.parent_path());
    return false;
  };
  auto written = fs::write_text_file(scope, path.string(), "rent = 1500\n", options);
  EXPECT_FALSE(written);
  EXPECT_FALSE(seen_temporary.empty());
  EXPECT_EQ(contents_of(path), "rent = 1200\n");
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
  ASSERT_TRUE(fs::write_text_file(scope, path.string(), "from this writer\n"));
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer's rename held";
  EXPECT_EQ(contents_of(path), "from the other writer\n");
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{".budget.qsum.ABCDEFGH.tmp", ".budget.qsum.abc.tmp",
                                      ".other.qsum.abcdefgh.tmp", "budget.qsum",
                                      "budget.qsum.abcdefgh.tmp"}));
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST(FsServiceTest, AnswersThePageThroughTheDispatch) {
  TemporaryFolder home;
  put(home.path() / "bad-utf8.qsum",
      "a\xff"
      "b");
  testing::AppOptions options;
  options.home = home.path();
  options.plugins.push_back(plugins::fs());
  options.granted = {"plugin:fs|read_text_file", "plugin:fs|write_text_file"};
  auto test = testing::TestApp::make(std::move(options));
  ASSERT_TRUE(test) << test.error().message;
  auto& app = *test.value();

  const auto path = (home.path() / "a.qsum").string();
  auto written = app.call("plugin:fs|write_text_file", {{"path", path}, {"contents", "1 + 1\n"}});
  ASSERT_TRUE(written.ok) << written.err->dump();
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
  EXPECT_EQ(*outside.err, "forbidden path: /etc/hostname");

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

  // Asserts the call fails with a message holding `expected`.
  void expect_refused(const std::string& command, const nlohmann::json& payload,
                      std::string_view expected) {
    auto answer = app->call(command, payload);
    ASSERT_TRUE(answer.err) << (answer.ok ? answer.ok->dump() : "");
    ASSERT_TRUE(answer.err->is_string());
    EXPECT_NE(answer.err->get<std::string>().find(expected), std::string::npos) << *answer.err;
  }

  TemporaryFolder home;
  std::unique_ptr<testing::TestApp> app;
};

TEST_F(FsServiceRefusals, RefusesWhatIsNotARegularFileOrTooLargeOrHoldsANul) {
  using namespace std::string_literals;
  const std::string ok = notebook().string();
  const auto special = home.path() / "special";
  stdfs::create_directories(special / "folder");
  ASSERT_EQ(::mkfifo((special / "fifo").c_str(), 0600), 0);
  // A character device like /dev/null, where the system lets us make one (as
  // root); the reading's own test covers the system's devices in any case.
  const bool have_device =
      ::mknod((special / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  // Sparse: one byte over the limit costs no disk.
  {
    std::ofstream(special / "huge.qsum").put('x');
    ASSERT_EQ(
        ::truncate((special / "huge.qsum").c_str(), static_cast<off_t>(fs::max_read_bytes + 1)), 0);
  }
  struct Case {
    std::string label;
    std::string path;
    std::string read_error;
    std::string write_error;  // empty: the write goes through
  };
  std::vector<Case> cases = {
      {"FIFO", (special / "fifo").string(), "not a regular file", "not a regular file"},
      {"folder", (special / "folder").string(), "Is a directory", "Is a directory"},
      {"over the size limit", (special / "huge.qsum").string(), "the file is larger than 64 MiB",
       ""},
      {"NUL before a suffix", ok + "\0.bak"s, "it holds a NUL character",
       "it holds a NUL character"},
      {"NUL before a way out", ok + "\0/../../../etc/passwd"s, "it holds a NUL character",
       "it holds a NUL character"},
      {"NUL alone", "\0"s, "it holds a NUL character", "it holds a NUL character"},
  };
  if (have_device) {
    cases.push_back(
        {"device", (special / "device").string(), "not a regular file", "not a regular file"});
  }
  for (const auto& [label, path, read_error, write_error] : cases) {
    SCOPED_TRACE(label);
    expect_refused("plugin:fs|read_text_file", {{"path", path}}, read_error);
    if (!write_error.empty()) {
      expect_refused("plugin:fs|write_text_file", {{"path", path}, {"contents", "overwritten"}},
                     write_error);
    }
  }
  EXPECT_EQ(contents_of(notebook()), "rent = 1200\n");
  EXPECT_EQ(names_in(notebook().parent_path()), std::vector<std::string>{"ok.qsum"});
  struct stat info {};
  ASSERT_EQ(::lstat((special / "fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO stays what it was";
}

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
  expect_refused("plugin:fs|read_file", {{"path", "/etc/hostname"}}, "forbidden path");
  expect_refused("plugin:fs|read_file", {{"path", (home.path() / "special").string()}},
                 "No such file");
}

TEST_F(FsServiceRefusals, AReadOnlyFileIsNotReplaced) {
  const auto folder = home.path() / "notes";
  for (const auto mode : {0444, 0400, 0440}) {
    SCOPED_TRACE(mode);
    const auto path = folder / "kept.qsum";
    put(path, "rent = 1200\n");
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    expect_refused("plugin:fs|write_text_file", {{"path", path.string()}, {"contents", "x"}},
                   "failed to write " + path.string() + ": the file is read-only");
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
  expect_refused("plugin:fs|write_text_file",
                 {{"path", path}, {"contents", std::string(fs::max_read_bytes + 1, 'a')}},
                 "failed to write " + path + ": the text is larger than 64 MiB");
  EXPECT_EQ(contents_of(notebook()), "rent = 1200\n");
  EXPECT_EQ(names_in(notebook().parent_path()), std::vector<std::string>{"ok.qsum"});
  // Nor is a new file made for it.
  const auto fresh = home.path() / "notes" / "fresh.qsum";
  expect_refused("plugin:fs|write_text_file",
                 {{"path", fresh.string()}, {"contents", std::string(fs::max_read_bytes + 1, 'a')}},
                 "larger than 64 MiB");
  EXPECT_FALSE(stdfs::exists(fresh));
}

TEST(FsWriteFileAtomically, TakesContentsUpToItsLimitInBytes) {
  testing::TemporaryFolder folder;
  const auto path = folder.path() / "a.qsum";
  put(path, "old");
  fs::WriteOptions options;
  options.limit = 8;
  // Eight bytes of UTF-8 in four characters: the bound counts bytes, as the read does.
  ASSERT_TRUE(fs::write_file_atomically(path, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", options).ok());
  EXPECT_EQ(contents_of(path), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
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
    if (!read && read.error().message.find("failed to open") != std::string::npos)
      continue;  // no such device here, or not ours to open
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("not a regular file"), std::string::npos);
  }
  // A file of exactly the limit is read; one byte more is not.
  testing::TemporaryFolder folder;
  const auto path = folder.path() / "a.qsum";
  put(path, std::string(4096, 'a'));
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

}  // namespace
}  // namespace zenvel
