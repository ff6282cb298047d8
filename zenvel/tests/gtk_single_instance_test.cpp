/*
 * Tests how starts share one data folder. The first claim returns a holder object. A later claim
 * on the same folder connects to the holder's socket, asks it to bring its window forward, and
 * returns an empty pointer. The holder answers from the GLib default main context, so later claims
 * run on another thread while the test thread iterates that context. The cases cover a holder that
 * is ending, is killed or is busy, socket and folder permissions, socket paths too long for a
 * socket address, and peers that hang up before the answer.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>

#include "gtk/single_instance.h"
#include "services_fixture.h"

namespace zenvel::gtk {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

// Claims on another thread while this one runs the main loop that answers it.
Result<std::unique_ptr<SingleInstance>> claim_while_answering(const std::string& folder,
                                                              std::chrono::milliseconds patience,
                                                              const std::string& runtime = "") {
  // The lambda captures by reference; that is sound because get() is reached before this function
  // returns and the arguments go out of scope.
  auto later = std::async(std::launch::async,
                          [&] { return SingleInstance::claim(folder, runtime, patience); });
  while (later.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return later.get();
}

TEST(GtkSingleInstance, ALaterStartOnTheSameDataFolderBringsTheFirstForwardAndRunsNothing) {
  TemporaryFolder folder;
  auto first = SingleInstance::claim(folder.path().string(), "", 1s);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(first.value());
  int presented = 0;
  // The callback counts each request and returns true, telling the later start that the window
  // came forward.
  first.value()->on_present([&] { return ++presented > 0; });

  // Two rounds show the holder keeps answering after its first handover; after round n the count
  // must equal n.
  for (int start = 1; start <= 2; ++start) {
    auto later = claim_while_answering(folder.path().string(), 5s);
    ASSERT_TRUE(later) << later.error().message;
    // A successful result holding no object means this start handed over to the holder and must
    // run nothing itself.
    EXPECT_FALSE(later.value()) << "start " << start << " was handed over";
    EXPECT_EQ(presented, start);
  }

  // Another data folder (another user home) is another instance.
  TemporaryFolder other;
  auto elsewhere = SingleInstance::claim(other.path().string(), "", 1s);
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(elsewhere.value());
}

TEST(GtkSingleInstance, AnEndingHolderIsWaitedForAndThenTheDataFolderIsClaimed) {
  TemporaryFolder folder;
  auto first = SingleInstance::claim(folder.path().string(), "", 1s);
  ASSERT_TRUE(first && first.value());
  // No window left: the holder is ending and does not say it came forward.
  first.value()->on_present([] { return false; });

  // With 300ms patience and a holder answering false, the claim fails, and its message says the
  // holder is starting or ending.
  auto refused = claim_while_answering(folder.path().string(), 300ms);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("is starting or ending"), std::string::npos)
      << refused.error().message;

  auto later = std::async(std::launch::async,
                          [&] { return SingleInstance::claim(folder.path().string(), "", 5s); });
  // About 200ms of answering false keeps the 5s claim waiting rather than failing, so it is still
  // pending when the holder goes.
  for (int i = 0; i < 20; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
  // Dropping the holder gives up its claim, and the waiting start then takes the folder.
  first.value().reset();
  auto claimed = later.get();
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(claimed.value());
}

TEST(GtkSingleInstance, AHolderKilledWithoutCleaningUpLeavesNoClaim) {
  TemporaryFolder folder;
  const auto path = folder.path().string();
  int ready[2];
  // The pipe lets the child report whether its claim succeeded before the parent kills it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = SingleInstance::claim(path, "", 1s);
    const char byte = held && held.value() ? 'y' : 'n';
    // The write's result is deliberately unused; the parent's read is what checks delivery.
    [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  // This read blocks until the child has finished claiming, so the kill cannot come before the
  // claim exists.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The socket file is still there; the lock went with the process.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "instance.socket"));
  // A stale socket file must not block a new claim once the process that held the lock has died.
  auto claimed = SingleInstance::claim(path, "", 1s);
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(claimed.value());
}

// Sets the process's umask for one test and gives the old one back.
class ScopedUmask {
 public:
  // umask returns the previous mask, which is kept so the destructor can restore it.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  // Copying is deleted so the old mask is restored exactly once.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  // lstat reports the path itself rather than a symlink's target.
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits, so results compare with values like 0600.
  return status.st_mode & 07777;
}

// A data folder whose socket path would not fit a socket address.
std::filesystem::path too_long_folder(const TemporaryFolder& root) {
  // A 120-character name alone is longer than sun_path (108 bytes on Linux), so the data folder's
  // own socket path cannot fit.
  auto folder = root.path() / std::string(120, 'd');
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(GtkSingleInstance, TheSocketAndItsFolderAreTheUsersAloneWhateverTheUmaskAndTheFolderWas) {
  struct Case {
    mode_t umask;
    mode_t folder_mode;
  };
  // The cases run from the most permissive umask and folder modes to already strict ones. Each
  // must end with a 0600 socket and a 0700 folder, so the claim tightens the folder's mode rather
  // than inheriting it.
  for (const auto& c : {Case{0, 0755}, Case{0, 0777}, Case{022, 0755}, Case{077, 0700}}) {
    SCOPED_TRACE(::testing::Message()
                 << "umask " << std::oct << c.umask << ", folder " << c.folder_mode);
    TemporaryFolder folder;
    ::chmod(folder.path().c_str(), c.folder_mode);
    ScopedUmask mask(c.umask);
    auto first = SingleInstance::claim(folder.path().string(), "", 1s);
    ASSERT_TRUE(first && first.value());
    EXPECT_EQ(mode_of(folder.path() / "instance.socket"), 0600u);
    EXPECT_EQ(mode_of(folder.path()), 0700u);
  }
}

TEST(GtkSingleInstance, ASocketPathTooLongForTheSystemMovesToAShortOneInTheRuntimeFolder) {
  TemporaryFolder root;
  TemporaryFolder runtime;
  const auto data = too_long_folder(root).string();
  const auto other = (root.path() / std::string(121, 'o')).string();
  // Derives where the socket goes when the data folder's own path is too long; the result must sit
  // in the runtime folder under a "zenvel-" prefix and fit sun_path.
  const auto short_path = instance_socket_path(data, runtime.path().string());
  ASSERT_TRUE(short_path);
  EXPECT_LT(short_path->size(), sizeof sockaddr_un{}.sun_path);
  EXPECT_EQ(short_path->rfind(runtime.path().string() + "/zenvel-", 0), 0u) << *short_path;
  // The derived path must be stable for one data folder and differ for another, here a
  // 121-character sibling name.
  EXPECT_EQ(instance_socket_path(data, runtime.path().string()), short_path)
      << "the same each time";
  EXPECT_NE(instance_socket_path(other, runtime.path().string()), short_path);
  // A path that fits stays beside the lock; without a usable runtime folder nothing fits.
  EXPECT_EQ(instance_socket_path("/home/u/data", runtime.path().string()),
            "/home/u/data/instance.socket");
  // An empty runtime folder, a relative one, or one whose own name is too long yields no socket
  // path.
  EXPECT_FALSE(instance_socket_path(data, ""));
  EXPECT_FALSE(instance_socket_path(data, "relative/run"));
  EXPECT_FALSE(instance_socket_path(data, "/" + std::string(120, 'r')));

  ::chmod(runtime.path().c_str(), 0755);
  ScopedUmask mask(0);
  auto first = SingleInstance::claim(data, runtime.path().string(), 1s);
  ASSERT_TRUE(first && first.value());
  int presented = 0;
  first.value()->on_present([&] { return ++presented > 0; });
  EXPECT_EQ(mode_of(*short_path), 0600u);
  EXPECT_EQ(mode_of(std::filesystem::path(*short_path).parent_path()), 0700u);

  // The later start is given the same runtime folder and must still be handed over.
  auto later = claim_while_answering(data, 5s, runtime.path().string());
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_FALSE(later.value());
  EXPECT_EQ(presented, 1);
}

TEST(GtkSingleInstance, ALaterStartReachesTheHolderWhereItListensWhateverItsOwnRuntimeFolder) {
  TemporaryFolder root;
  TemporaryFolder runtime;
  TemporaryFolder other_runtime;
  const auto data = too_long_folder(root).string();
  auto first = SingleInstance::claim(data, runtime.path().string(), 1s);
  ASSERT_TRUE(first && first.value());
  int presented = 0;
  first.value()->on_present([&] { return ++presented > 0; });

  // Started without a runtime folder (no socket path of its own fits), or with another one.
  for (const auto& later_runtime : {std::string(), other_runtime.path().string()}) {
    SCOPED_TRACE("later start's runtime folder \"" + later_runtime + "\"");
    const int before = presented;
    auto later = claim_while_answering(data, 2s, later_runtime);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_FALSE(later.value()) << "handed over";
    EXPECT_EQ(presented, before + 1);
  }
}

TEST(GtkSingleInstance, AStartThatCanMakeNoSocketSaysSoRunsAndALaterStartIsToldWhy) {
  TemporaryFolder root;
  const auto data = too_long_folder(root).string();
  ::testing::internal::CaptureStderr();
  auto first = SingleInstance::claim(data, "", 1s);
  const auto told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first && first.value());
  EXPECT_NE(told.find("cannot bring this window forward"), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

  // No main loop runs here because there is no socket to answer on; the later start fails at once,
  // naming the missing socket.
  auto later = SingleInstance::claim(data, "", 2s);
  ASSERT_FALSE(later);
  EXPECT_NE(later.error().message.find("has no socket"), std::string::npos)
      << later.error().message;
}

TEST(GtkSingleInstance, AHolderWhoseMainLoopIsBusyIsWaitedForUntilItBringsItsWindowForward) {
  TemporaryFolder folder;
  auto first = SingleInstance::claim(folder.path().string(), "", 1s);
  ASSERT_TRUE(first && first.value());
  int presented = 0;
  first.value()->on_present([&] { return ++presented > 0; });

  // The main loop runs nothing for far longer than the later start's patience.
  auto later = std::async(std::launch::async,
                          [&] { return SingleInstance::claim(folder.path().string(), "", 200ms); });
  // After more than ten times its 200ms patience the claim is still pending, so patience does not
  // end a wait on a holder whose main loop is not running.
  EXPECT_EQ(later.wait_for(2500ms), std::future_status::timeout) << "gave up on a busy holder";
  while (later.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  auto claimed = later.get();
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_FALSE(claimed.value());
  EXPECT_EQ(presented, 1);
}

TEST(GtkSingleInstance, AStartWaitingOnABusyHolderTakesTheFolderWhenTheHolderEnds) {
  TemporaryFolder folder;
  auto first = SingleInstance::claim(folder.path().string(), "", 1s);
  ASSERT_TRUE(first && first.value());
  first.value()->on_present([] { return true; });
  auto later = std::async(std::launch::async,
                          [&] { return SingleInstance::claim(folder.path().string(), "", 200ms); });
  // The holder never iterates its loop, so the later start is still waiting after 1.5s; dropping
  // the holder then lets it claim the folder.
  EXPECT_EQ(later.wait_for(1500ms), std::future_status::timeout);
  first.value().reset();
  auto claimed = later.get();
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(claimed.value());
}

TEST(GtkSingleInstance, AStartThatGaveUpBeforeTheBusyHolderAnsweredLeavesTheHolderRunning) {
  TemporaryFolder folder;
  auto first = SingleInstance::claim(folder.path().string(), "", 1s);
  ASSERT_TRUE(first && first.value());
  int presented = 0;
  first.value()->on_present([&] { return ++presented > 0; });
  const auto socket_path = (folder.path() / "instance.socket").string();
  // Each raw connection is closed at once, before the holder can reply, imitating starts that gave
  // up.
  for (int start = 0; start < 3; ++start) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strcpy is used on the assumption that the temporary folder's socket path fits sun_path, as
    // the earlier tests' plain claims do.
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  // The answers go to starts that have gone: no SIGPIPE may end this process.
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  // The holder still presents once per connection even though nobody is left to read the answer.
  EXPECT_EQ(presented, 3);
  // A normal start afterwards proves the holder survived and still answers.
  auto later = claim_while_answering(folder.path().string(), 5s);
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_FALSE(later.value());
}

}  // namespace
}  // namespace zenvel::gtk
