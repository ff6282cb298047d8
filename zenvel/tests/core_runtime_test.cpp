#include <gtest/gtest.h>
#include <pthread.h>
#include <zenvel/resources.h>
#include <zenvel/runtime.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

std::size_t own_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(CoreSpawnThread, GivesTheThreadItsNameAndStack) {
  std::string name;
  std::size_t stack = 0;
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
    pool.spawn([] { zenvel::fatal("one task fails"); });
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++done; });
  }  // the destructor drains the queue
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(done.load(), 50);
  EXPECT_NE(report.find("'zenvel worker'"), std::string::npos) << report;
}

TEST(CoreRuntime, KnowsTheMainThreadAndPostsThroughTheBackend) {
  std::vector<zenvel::Task> posted;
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
  EXPECT_FALSE(table.close(first));
  EXPECT_EQ(table.get<Token>(first), nullptr);
  EXPECT_EQ(token->value, 5);  // the page's hold is gone, other holders keep it
  zenvel::ResourceId third = table.add(std::make_shared<Other>());
  EXPECT_NE(third, first);
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace
