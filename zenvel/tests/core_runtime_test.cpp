/*
 * Tests the runtime layer: named threads with a chosen stack, fatal errors that end only the
 * failing thread, run_main's exit code, the thread pool, deadlines on work that may hang in the
 * kernel, main-thread posting and the ResourceTable. StuckFifo supplies work that really blocks
 * inside open() until released. The deadline and pool tests use it to show that the caller moves
 * on while that work is still stuck. Several tests capture stderr to read what fatal reports.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zenvel/resources.h>
#include <zenvel/runtime.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::size_t own_stack_size() {
  pthread_attr_t attributes;
  // For the running thread this glibc extension reports the stack actually in use, which is what
  // the requested size must match.
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(CoreSpawnThread, GivesTheThreadItsNameAndStack) {
  std::string name;
  std::size_t stack = 0;
  // The name is longer than the 15 characters Linux keeps for a thread, so the full text must come
  // back from zenvel's own record.
  auto thread = zenvel::spawn_thread("generated zenvel context creation", 8 * 1024 * 1024, [&] {
    name = std::string(zenvel::current_thread_name());
    stack = own_stack_size();
  });
  ASSERT_TRUE(thread.ok()) << thread.error().message;
  EXPECT_TRUE(thread->join());
  EXPECT_EQ(name, "generated zenvel context creation");
  EXPECT_EQ(stack, 8u * 1024 * 1024);
}

TEST(CoreSpawnThread, ReportsTheSystemsRefusal) {
  // Smaller than any stack the system accepts.
  auto thread = zenvel::spawn_thread("tiny", 1, [] {});
  ASSERT_FALSE(thread.ok());
  EXPECT_NE(thread.error().message.find("os error"), std::string::npos) << thread.error().message;
}

TEST(CoreFatal, ReportsThreadPlaceAndMessageAndEndsOnlyThatThread) {
  testing::internal::CaptureStderr();
  bool after_fatal = false;
  auto thread = zenvel::spawn_thread("worker under test", 1 << 20, [&] {
    // fatal never returns into this lambda: after_fatal stays false and join reports false, yet
    // the test process carries on.
    zenvel::fatal("the message");
    after_fatal = true;
  });
  ASSERT_TRUE(thread.ok());
  EXPECT_FALSE(thread->join());
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(after_fatal);
  EXPECT_NE(report.find("'worker under test'"), std::string::npos) << report;
  EXPECT_NE(report.find("core_runtime_test.cpp:"), std::string::npos) << report;
  EXPECT_NE(report.find(": the message\n"), std::string::npos) << report;
}

TEST(CoreRunMain, NamesTheMainThreadAndTurnsAFatalErrorInto101) {
  std::string name;
  EXPECT_EQ(zenvel::run_main([&] {
              name = std::string(zenvel::current_thread_name());
              return 7;
            }),
            7);
  EXPECT_EQ(name, "main");

  testing::internal::CaptureStderr();
  // The lambda declares int but never returns; run_main turns the fatal ending into exit code 101.
  EXPECT_EQ(zenvel::run_main([]() -> int { zenvel::fatal("stop"); }), 101);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("thread 'main'"), std::string::npos) << report;
  EXPECT_NE(report.find(": stop\n"), std::string::npos) << report;
}

TEST(CoreThreadPool, RunsEveryTaskAndSurvivesAFailingOne) {
  std::atomic<int> done{0};
  testing::internal::CaptureStderr();
  {
    zenvel::ThreadPool pool(2);
    // The failing task is queued first, so the 50 counters after it show the pool keeps serving
    // after a fatal task.
    pool.spawn([] { zenvel::fatal("one task fails"); });
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++done; });
  }  // the destructor drains the queue
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(done.load(), 50);
  EXPECT_NE(report.find("'zenvel worker'"), std::string::npos) << report;
}

// A FIFO nobody writes to: opening it to read blocks in the kernel, as a read
// of a hung network mount does, until release() opens and closes its other end.
class StuckFifo {
 public:
  // mkdtemp rewrites the XXXXXX in place, hence the mutable string. The FIFO sits in that fresh
  // folder with mode 0600.
  StuckFifo() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zenvel-fifo-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    path_ = folder_ / "fifo";
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  }
  StuckFifo(const StuckFifo&) = delete;
  StuckFifo& operator=(const StuckFifo&) = delete;
  ~StuckFifo() {
    // Releasing first lets any thread still waiting in open() return before the folder holding the
    // FIFO is removed.
    release();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Blocks the calling thread until release().
  void block() const {
    // A read-only open of a FIFO without O_NONBLOCK waits until a writer opens it. Only the wait
    // matters, so the descriptor is closed at once.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
      ::close(fd);
  }
  // Lets every blocked reader go, waiting until each has.
  void release() {
    // This loops rather than opening once, because a counted reader may not have reached open()
    // yet. With O_NONBLOCK, the write open fails at once when no reader is waiting, instead of
    // hanging the releaser.
    while (blocked_ > 0) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0)
        ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // block() for a thread that counts itself in and out.
  void block_counted() {
    // The count rises before open() and falls after it returns, so blocked() above 0 means a
    // thread is in or about to enter the wait.
    ++blocked_;
    block();
    --blocked_;
  }
  [[nodiscard]] int blocked() const { return blocked_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::atomic<int> blocked_{0};
};

TEST(CoreRunWithDeadline, AnswersInTimeOrGivesUpOnWorkThatHangs) {
  using std::chrono::milliseconds;
  auto quick = zenvel::run_with_deadline<int>(milliseconds(10000), "too slow",
                                              []() -> zenvel::Result<int> { return 7; });
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick.value(), 7);
  auto failed = zenvel::run_with_deadline<int>(
      milliseconds(10000), "too slow", []() -> zenvel::Result<int> { return zenvel::Error{"no"}; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no");

  // Work stuck in the kernel: the caller gets its answer while the work still waits.
  auto fifo = std::make_shared<StuckFifo>();
  auto hung = zenvel::run_with_deadline<int>(milliseconds(200), "the file system did not answer",
                                             [fifo]() -> zenvel::Result<int> {
                                               fifo->block_counted();
                                               return 1;
                                             });
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().message, "the file system did not answer");
  // The work has not returned, yet run_with_deadline already answered at its 200 ms limit.
  EXPECT_EQ(fifo->blocked(), 1) << "the work is still stuck, and was left to itself";
  fifo->release();
}

// Work that gives nothing back answers with its success or its own failure.
TEST(CoreRunWithDeadline, WorkWithoutAValueAnswersWithItsOutcome) {
  using std::chrono::milliseconds;
  auto done = zenvel::run_with_deadline<void>(milliseconds(10000), "too slow",
                                              []() -> zenvel::Result<void> { return {}; });
  EXPECT_TRUE(done.ok());
  auto failed =
      zenvel::run_with_deadline<void>(milliseconds(10000), "too slow",
                                      []() -> zenvel::Result<void> { return zenvel::Error{"no"}; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no");
  // A 500 ms sleep against a 50 ms deadline, so the supplied message becomes the error.
  auto slow = zenvel::run_with_deadline<void>(milliseconds(50), "too slow", [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return zenvel::Result<void>{};
  });
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message, "too slow");
}

TEST(CoreThreadPool, AStuckWorkerHoldsUpNeitherOtherTasksNorTheEnd) {
  StuckFifo fifo;
  auto pool = std::make_unique<zenvel::ThreadPool>(2);
  // This task holds one of the two workers until fifo.release(). The loop below waits until it is
  // really inside the wait.
  pool->spawn([&] { fifo.block_counted(); });
  while (fifo.blocked() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The other worker still takes calls.
  std::mutex mutex;
  std::condition_variable cv;
  int done = 0;
  for (int i = 0; i < 20; ++i) {
    pool->spawn([&] {
      std::scoped_lock lock(mutex);
      ++done;
      cv.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done == 20; }));
  }

  // The end does not wait on the stuck worker: it is left behind, detached.
  EXPECT_FALSE(pool->shutdown_within(std::chrono::milliseconds(100)));
  // A pool whose shutdown timed out must not join the stuck worker here, or this line would never
  // return.
  pool.reset();
  EXPECT_EQ(fifo.blocked(), 1);
  fifo.release();  // it ends on its own now, touching nothing the pool owned

  zenvel::ThreadPool idle(2);
  EXPECT_TRUE(idle.shutdown_within(std::chrono::milliseconds(5000)));
}

TEST(CoreRuntime, KnowsTheMainThreadAndPostsThroughTheBackend) {
  std::vector<zenvel::Task> posted;
  // Main-thread work goes through this callback. Storing the tasks lets the test run them by hand.
  zenvel::Runtime runtime([&](zenvel::Task task) { posted.push_back(std::move(task)); }, 1);
  EXPECT_TRUE(runtime.on_main_thread());
  std::mutex mutex;
  std::condition_variable cv;
  bool checked = false;
  bool off_main = false;
  runtime.spawn([&] {
    std::scoped_lock lock(mutex);
    off_main = !runtime.on_main_thread();
    checked = true;
    cv.notify_one();
  });
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return checked; });
  EXPECT_TRUE(off_main);
  int ran = 0;
  runtime.post_main([&] { ++ran; });
  // post_main ran nothing itself; the one task waits in posted until the test calls it.
  ASSERT_EQ(posted.size(), 1u);
  posted[0]();
  EXPECT_EQ(ran, 1);
}

struct Token : zenvel::Resource {
  int value = 0;
};
struct Other : zenvel::Resource {};

TEST(CoreResourceTable, HandsOutFreshIdsAndTypedLookups) {
  zenvel::ResourceTable table;
  auto token = std::make_shared<Token>();
  token->value = 5;
  zenvel::ResourceId first = table.add(token);
  zenvel::ResourceId second = table.add(std::make_shared<Other>());
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  ASSERT_NE(table.get<Token>(first), nullptr);
  EXPECT_EQ(table.get<Token>(first)->value, 5);
  EXPECT_EQ(table.get<Token>(second), nullptr);
  EXPECT_TRUE(table.close(first));
  // A second close of the same id reports false.
  EXPECT_FALSE(table.close(first));
  EXPECT_EQ(table.get<Token>(first), nullptr);
  EXPECT_EQ(token->value, 5);  // the page's hold is gone, other holders keep it
  zenvel::ResourceId third = table.add(std::make_shared<Other>());
  EXPECT_NE(third, first);
  // Only live entries count: second and third, with first closed.
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace
