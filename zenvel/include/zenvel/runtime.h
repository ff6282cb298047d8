#pragma once

// The run time: fatal errors, named threads with a chosen stack, a small
// worker pool for service commands and the hand-back to the main loop.
// Nothing here knows the windowing toolkit: the backend injects MainLoopPost.

#include <zenvel/result.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zenvel {

using Task = std::function<void()>;

// Runs a task on the main loop; callable from any thread. The backend supplies
// it (the GLib one wraps g_idle_add); tests supply their own queue.
using MainLoopPost = std::function<void(Task)>;

// Writes "fatal error in thread '<name>' at <file>:<line>:<column>: <message>"
// and a line break on standard error, then unwinds the calling thread to the
// run time, which ends it: a thread body, a pool task, run_main (exit code 101).
// For what the program cannot go on from; every other failure is a Result.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// The name the run time gave the calling thread ("main" inside run_main,
// the spawn name on a spawned thread, "<unnamed>" otherwise).
[[nodiscard]] std::string_view current_thread_name();

// Names the calling thread "main" and runs body; a fatal error that unwinds
// out of it becomes exit code 101. The process entry calls this once.
int run_main(const std::function<int()>& body);

// A started thread; join() must be called before the handle goes (the
// destructor joins otherwise, so no thread outlives its handle).
class Thread {
 public:
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // Waits without limit; true when the body returned, false when a fatal
  // error (or any escaping exception, reported like one) ended it.
  bool join();

  struct State;

 private:
  friend Result<Thread> spawn_thread(std::string name, std::size_t stack_bytes, Task body);
  explicit Thread(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Starts body on a new thread with exactly stack_bytes of stack; the error is
// the system's, e.g. "Resource temporarily unavailable (os error 11)".
Result<Thread> spawn_thread(std::string name, std::size_t stack_bytes, Task body);

// The seam the start-up uses so tests can refuse or observe thread creation.
using SpawnThread =
    std::function<Result<Thread>(std::string name, std::size_t stack_bytes, Task body)>;

namespace detail {
// Starts body on a detached thread named "zenvel bounded work" and waits for
// it at most limit: true when it finished in time.
Result<bool> run_detached_within(std::chrono::milliseconds limit, Task body);
}  // namespace detail

// Runs work on a thread of its own and waits for it at most limit. Past the
// limit the thread is left to finish alone (a read of a hung network mount may
// never end), so work must own everything it touches; the answer is then an
// Error with timeout_message. A fatal error in work is an Error too.
template <class T>
Result<T> run_with_deadline(std::chrono::milliseconds limit, std::string timeout_message,
                            std::function<Result<T>()> work) {
  auto slot = std::make_shared<std::optional<Result<T>>>();
  const bool finished = ZENVEL_TRY(detail::run_detached_within(
      limit, [slot, work = std::move(work)] { slot->emplace(work()); }));
  if (!finished) {
    return Error{std::move(timeout_message), ErrorKind::timed_out};
  }
  if (!slot->has_value())
    return Error{"the work ended in a fatal error"};
  return std::move(**slot);
}

// Fixed set of worker threads named "zenvel worker"; tasks run in FIFO order.
// A task ending in a fatal error ends that task only. The destructor finishes
// queued tasks and joins.
class ThreadPool {
 public:
  explicit ThreadPool(std::size_t workers);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  void spawn(Task task);
  // Finishes queued tasks and joins the workers; later spawns are dropped.
  void shutdown();
  // As shutdown, but waits at most grace: workers still busy then are left
  // running, detached, to the end of the process. True when every worker ended.
  bool shutdown_within(std::chrono::milliseconds grace);

  struct Shared;

 private:
  bool stop(std::optional<std::chrono::milliseconds> grace);

  // Shared with the workers, so that one left running never outlives it.
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> workers_;
};

// What services get for their asynchronous work: spawn on the pool, then
// post the answer back to the main loop. Built on the main thread.
class Runtime {
 public:
  explicit Runtime(MainLoopPost post_to_main, std::size_t workers = 4);

  void spawn(Task task) { pool_.spawn(std::move(task)); }
  void post_main(Task task) const { post_(std::move(task)); }
  [[nodiscard]] bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  void shutdown() { pool_.shutdown(); }
  [[nodiscard]] bool shutdown_within(std::chrono::milliseconds grace) {
    return pool_.shutdown_within(grace);
  }

 private:
  MainLoopPost post_;
  std::thread::id main_thread_;
  ThreadPool pool_;
};

}  // namespace zenvel
