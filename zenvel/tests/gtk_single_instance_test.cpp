#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
                                                              std::chrono::milliseconds patience) {
  auto later = std::async(std::launch::async, [&] { return SingleInstance::claim(folder, patience); });
  while (later.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return later.get();
}

TEST(GtkSingleInstance, ALaterStartOnTheSameDataFolderBringsTheFirstForwardAndRunsNothing) {
  TemporaryFolder folder;
  auto first = SingleInstance::claim(folder.path().string(), 1s);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(first.value());
  int presented = 0;
  first.value()->on_present([&] { return ++presented > 0; });

  for (int start = 1; start <= 2; ++start) {
    auto later = claim_while_answering(folder.path().string(), 5s);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_FALSE(later.value()) << "start " << start << " was handed over";
    EXPECT_EQ(presented, start);
  }

  // Another data folder (another user home) is another instance.
  TemporaryFolder other;
  auto elsewhere = SingleInstance::claim(other.path().string(), 1s);
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(elsewhere.value());
}

TEST(GtkSingleInstance, AnEndingHolderIsWaitedForAndThenTheDataFolderIsClaimed) {
  TemporaryFolder folder;
  auto first = SingleInstance::claim(folder.path().string(), 1s);
  ASSERT_TRUE(first && first.value());
  // No window left: the holder is ending and does not say it came forward.
  first.value()->on_present([] { return false; });

  auto refused = claim_while_answering(folder.path().string(), 300ms);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("does not answer"), std::string::npos)
      << refused.error().message;

  auto later = std::async(std::launch::async,
                          [&] { return SingleInstance::claim(folder.path().string(), 5s); });
  for (int i = 0; i < 20; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
  first.value().reset();
  auto claimed = later.get();
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(claimed.value());
}

TEST(GtkSingleInstance, AHolderKilledWithoutCleaningUpLeavesNoClaim) {
  TemporaryFolder folder;
  const auto path = folder.path().string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = SingleInstance::claim(path, 1s);
    const char byte = held && held.value() ? 'y' : 'n';
    [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The socket file is still there; the lock went with the process.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "instance.socket"));
  auto claimed = SingleInstance::claim(path, 1s);
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(claimed.value());
}

}  // namespace
}  // namespace zenvel::gtk
