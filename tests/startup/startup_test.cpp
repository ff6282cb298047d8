/*
 * Drives desktop start-up through StartupSeams by wrapping the real seams, so each test can record
 * what happens and stop before a window runs. watched_seams records the spawned thread's name, its
 * requested and actual stack, the thread that builds the context and the builder's plugins. It
 * then makes run_application return an error. run_start_up runs start_desktop_app under
 * zenvel::run_main with standard error captured. The tests check exit code 101, the exact report
 * text, and what happens when thread creation fails, the context build is fatal, or a command is
 * dispatched.
 */
#include "startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <optional>
#include <set>
#include <string>
#include <thread>

#include "generated_context.h"

// The process environment is read through environ so a test can check that start-up leaves it
// unchanged.
extern char** environ;

namespace {

using quillsum::StartupSeams;

// Reads the calling thread's stack size through the GNU pthread_getattr_np; the attribute object
// is destroyed after the read.
std::size_t own_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

std::set<std::string> environment() {
  std::set<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.insert(*entry);
  return entries;
}

// Filled in by the seam lambdas, which capture it by reference, so it must outlive the start-up
// run. The false and zero defaults show when a seam never ran.
struct Observed {
  std::string thread_name;
  std::size_t requested_stack = 0;
  std::size_t actual_stack = 0;
  std::string context_thread;
  bool off_main_thread = false;
  bool context_built = false;
  bool ran = false;
  std::vector<std::string> plugins;
};

// The real seams, watched; run_application fails so that control comes back.
StartupSeams watched_seams(Observed& seen, std::string run_failure = "no display") {
  // Only the three seams replaced below change; every other seam keeps its real behaviour.
  StartupSeams seams = quillsum::real_startup_seams();
  seams.spawn_thread = [&seen](std::string name, std::size_t stack, zenvel::Task body) {
    seen.thread_name = name;
    seen.requested_stack = stack;
    // Forwarding to the real spawn makes the requested stack reach the new thread, so actual_stack
    // can be compared with it.
    return zenvel::spawn_thread(std::move(name), stack, std::move(body));
  };
  // Captured when the seams are made, on the test's thread, so build_context can tell whether it
  // runs elsewhere.
  auto main_thread = std::this_thread::get_id();
  seams.build_context = [&seen, main_thread](zenvel::EmbeddedAssetTable assets) {
    seen.context_thread = std::string(zenvel::current_thread_name());
    seen.actual_stack = own_stack_size();
    seen.off_main_thread = std::this_thread::get_id() != main_thread;
    seen.context_built = true;
    // The real generated context is still built, so run_application sees the compiled-in
    // configuration.
    return quillsum::generated_context_new(std::move(assets));
  };
  seams.run_application = [&seen, run_failure](zenvel::Builder builder,
                                               zenvel::ApplicationContext context) {
    seen.ran = true;
    for (auto name : builder.plugin_names()) seen.plugins.emplace_back(name);
    EXPECT_EQ(context.config.windows.at(0).label, "main");
    // Returning an error is what hands control back; the tests then expect run_main to end with
    // 101 and a one-line report.
    return zenvel::Error{run_failure};
  };
  return seams;
}

// The capture also takes in reports written by the context thread, which the fatal-build test
// depends on.
int run_start_up(const StartupSeams& seams, std::string& standard_error) {
  testing::internal::CaptureStderr();
  int code = zenvel::run_main([&] { return quillsum::start_desktop_app(seams); });
  standard_error = testing::internal::GetCapturedStderr();
  return code;
}

TEST(StartUp, BuildsTheContextOnItsOwnThreadThenRunsWithTheFivePlugins) {
  Observed seen;
  auto before = environment();
  std::string standard_error;
  EXPECT_EQ(run_start_up(watched_seams(seen), standard_error), 101);
  EXPECT_EQ(environment(), before);

  EXPECT_EQ(seen.thread_name, "generated zenvel context creation");
  // 8u * 1024 * 1024 is 8388608 bytes, and the thread must really get that size, not just be asked
  // for it.
  EXPECT_EQ(seen.requested_stack, 8u * 1024 * 1024);
  EXPECT_EQ(seen.actual_stack, 8u * 1024 * 1024);
  EXPECT_EQ(seen.context_thread, "generated zenvel context creation");
  EXPECT_TRUE(seen.off_main_thread);
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.plugins,
            (std::vector<std::string>{"fs", "dialog", "opener", "process", "updater"}));
  // Until the host fails, nothing is written.
  EXPECT_TRUE(standard_error.starts_with("fatal error in thread 'main' at ")) << standard_error;
  EXPECT_TRUE(standard_error.ends_with(": error while running zenvel application: no display\n"))
      << standard_error;
  // The report carries a source location in lib.cpp, and the newline count allows exactly one
  // report line.
  EXPECT_NE(standard_error.find("lib.cpp:"), std::string::npos) << standard_error;
  EXPECT_EQ(std::count(standard_error.begin(), standard_error.end(), '\n'), 1);
}

TEST(StartUp, EndsWith101WhenTheContextThreadCannotBeCreated) {
  Observed seen;
  StartupSeams seams = watched_seams(seen);
  // Thread creation fails here, so the context is never built and the application never runs.
  seams.spawn_thread = [](std::string, std::size_t,
                          zenvel::Task) -> zenvel::Result<zenvel::Thread> {
    return zenvel::Error{"Resource temporarily unavailable (os error 11)"};
  };
  std::string standard_error;
  EXPECT_EQ(run_start_up(seams, standard_error), 101);
  EXPECT_FALSE(seen.context_built);
  EXPECT_FALSE(seen.ran);
  EXPECT_NE(standard_error.find("thread 'main'"), std::string::npos) << standard_error;
  // The message names the 8MiB stack request and ends with the operating system's error text.
  EXPECT_TRUE(
      standard_error.ends_with(": unable to create thread with 8MiB stack: Resource temporarily "
                               "unavailable (os error 11)\n"))
      << standard_error;
}

TEST(StartUp, EndsWith101AfterTheThreadsReportWhenBuildingTheContextFails) {
  Observed seen;
  StartupSeams seams = watched_seams(seen);
  // The seam reports a fatal error from inside the context thread; its report must come first in
  // standard error, followed by the main thread's line about the failed creation.
  seams.build_context = [](zenvel::EmbeddedAssetTable) -> zenvel::ApplicationContext {
    zenvel::fatal("window label pattern rejected");
  };
  std::string standard_error;
  EXPECT_EQ(run_start_up(seams, standard_error), 101);
  EXPECT_FALSE(seen.ran);
  auto report =
      standard_error.find("fatal error in thread 'generated zenvel context creation' at ");
  // Offset 0 means nothing is written before the context thread's report.
  ASSERT_EQ(report, 0u) << standard_error;
  auto message = standard_error.find(": window label pattern rejected\n");
  ASSERT_NE(message, std::string::npos) << standard_error;
  EXPECT_EQ(
      standard_error.substr(message + std::string(": window label pattern rejected\n").size()),
      "the generated Zenvel `Context` panicked during creation\n");
}

TEST(StartUp, HandsTheProgramsHandlerToTheHost) {
  Observed seen;
  StartupSeams seams = watched_seams(seen);
  std::optional<zenvel::InvokeAnswer> evaluated;
  std::optional<zenvel::InvokeAnswer> unknown;
  std::string build_error;
  seams.run_application = [&](zenvel::Builder builder, zenvel::ApplicationContext context) {
    zenvel::Backend backend;
    // Tasks run inline on the calling thread, so both answers are stored before run_application
    // returns, which the asserts below rely on.
    backend.post_to_main = [](zenvel::Task task) { task(); };
    backend.pool_workers = 1;
    auto app = std::move(builder).build(std::move(context), std::move(backend));
    if (!app) {
      build_error = app.error().message;
      return app.error();
    }
    auto call = [&](std::string command, std::optional<zenvel::InvokeAnswer>& out) {
      (*app)->dispatch(
          {std::move(command), nlohmann::json{{"document", "1 + 2"}}, "main", "main",
           "zenvel://localhost/index.html"},
          zenvel::InvokeResponder([&](zenvel::InvokeAnswer answer) { out = std::move(answer); }));
    };
    call("evaluate_notebook", evaluated);
    // This backend has no built-in services, so the app version command is unknown and must come
    // back as InvokeErr.
    call("plugin:app|version", unknown);  // no built-in services in this backend
    return zenvel::Error{"stop"};
  };
  std::string standard_error;
  EXPECT_EQ(run_start_up(seams, standard_error), 101);
  ASSERT_EQ(build_error, "");
  ASSERT_TRUE(evaluated.has_value());
  ASSERT_TRUE(std::holds_alternative<zenvel::InvokeOk>(*evaluated));
  // The evaluated notebook reply is JSON text containing a "lines" key.
  EXPECT_NE(std::get<zenvel::InvokeOk>(*evaluated).json.find("\"lines\""), std::string::npos);
  ASSERT_TRUE(unknown.has_value());
  EXPECT_TRUE(std::holds_alternative<zenvel::InvokeErr>(*unknown));
}

}  // namespace
