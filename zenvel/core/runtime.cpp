/*
 * Runs every body through run_guarded: run_main, spawned Threads, pool workers and bounded
 * detached work. run_guarded turns a fatal() call or any escaping exception into a report on
 * standard error that names the thread, plus a false result. A Thread shares its State with the
 * started thread through a heap-allocated shared_ptr box, and join reads the recorded outcome.
 * ThreadPool workers take tasks from one mutex-guarded queue until stopping is set and the queue
 * is empty. They then decrement live and signal ended, so stop can wait within a grace period.
 */
#include <pthread.h>
#include <zenvel/runtime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace zenvel {
namespace {

// Each thread started here sets its own name before its body runs; reports from any other thread
// show "<unnamed>".
thread_local std::string thread_name = "<unnamed>";

// Thrown by fatal() to unwind the failing thread after its report is written;
// only run_guarded catches it, so no code outside the run time sees it.
struct FatalUnwind {};

void write_report(std::string_view message, std::string_view where) {
  std::string report = "fatal error in thread '";
  report.append(thread_name)
      .append("' at ")
      .append(where)
      .append(": ")
      .append(message)
      .append("\n");
  std::fwrite(report.data(), 1, report.size(), stderr);
  // Flushed at once, so the report is out before the thread unwinds.
  std::fflush(stderr);
}

// Runs body with the run time's unwinding rules; false when it failed.
bool run_guarded(const Task& body) {
  try {
    body();
    return true;
  } catch (const FatalUnwind&) {
    // fatal() has already written its report, so nothing more is written here.
    return false;
  } catch (const std::exception& error) {
    write_report(error.what(), "an escaping exception");
    return false;
  } catch (...) {
    write_report("unknown exception", "an escaping exception");
    return false;
  }
}

std::string os_error_text(int code) {
  std::string text = std::strerror(code);
  text.append(" (os error ").append(std::to_string(code)).append(")");
  return text;
}

}  // namespace

void fatal(std::string_view message, std::source_location where) {
  std::string place = where.file_name();
  place.append(":")
      .append(std::to_string(where.line()))
      .append(":")
      .append(std::to_string(where.column()));
  write_report(message, place);
  throw FatalUnwind{};
}

std::string_view current_thread_name() {
  return thread_name;
}

int run_main(const std::function<int()>& body) {
  thread_name = "main";
  // If the body fails through fatal() or an exception, 101 is returned; otherwise the body's own
  // code is returned.
  int code = 101;
  if (!run_guarded([&] { code = body(); }))
    return 101;
  return code;
}

struct Thread::State {
  std::string name;
  Task body;
  pthread_t handle{};
  bool joined = false;
  bool succeeded = false;
};

namespace {

void* thread_entry(void* raw) {
  // The creator keeps its own reference; this one ends with the body.
  std::shared_ptr<Thread::State> state;
  {
    std::unique_ptr<std::shared_ptr<Thread::State>> box(
        static_cast<std::shared_ptr<Thread::State>*>(raw));
    // Moving the reference out and freeing the box here balances the release() in spawn_thread.
    state = std::move(*box);
  }
  thread_name = state->name;
  state->succeeded = run_guarded(state->body);
  // Drops the body's captures on this thread as soon as it ends, not when the last State reference
  // goes.
  state->body = nullptr;
  return nullptr;
}

}  // namespace

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
Thread::Thread(Thread&& other) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Joins the current thread first, so a move never leaves a running thread without a holder.
    join();
    state_ = std::move(other.state_);
  }
  return *this;
}
Thread::~Thread() {
  join();
}

bool Thread::join() {
  if (!state_)
    return false;
  if (!state_->joined) {
    // The joined flag keeps the same handle from being joined twice; pthread_join's own result is
    // ignored.
    pthread_join(state_->handle, nullptr);
    state_->joined = true;
  }
  // succeeded is read only after pthread_join, which orders the read after the thread's write.
  return state_->succeeded;
}

Result<Thread> spawn_thread(std::string name, std::size_t stack_bytes, Task body) {
  auto state = std::make_shared<Thread::State>();
  state->name = std::move(name);
  state->body = std::move(body);

  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0)
    return Error{os_error_text(code)};
  // A stack_bytes below the system minimum makes this fail, and then no thread is created.
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (code == 0) {
    // The box carries a second State reference to the new thread. It is released only when
    // pthread_create succeeds; otherwise unique_ptr frees it here.
    auto box = std::make_unique<std::shared_ptr<Thread::State>>(state);
    code = pthread_create(&state->handle, &attributes, thread_entry, box.get());
    if (code == 0)
      (void)box.release();  // the thread frees it
  }
  pthread_attr_destroy(&attributes);
  if (code != 0)
    return Error{os_error_text(code)};
  return Thread(std::move(state));
}

struct ThreadPool::Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable ended;
  std::deque<Task> queue;
  bool stopping = false;
  std::size_t live = 0;
};

namespace {

void work(ThreadPool::Shared& shared) {
  thread_name = "zenvel worker";
  for (;;) {
    Task task;
    {
      std::unique_lock lock(shared.mutex);
      // Wakes on a new task or on stop. Queued tasks are still drained after stopping is set, so a
      // worker exits only once the queue is empty.
      shared.ready.wait(lock, [&] { return shared.stopping || !shared.queue.empty(); });
      if (shared.queue.empty()) {
        // live counts workers that have not ended yet; stop waits for it to reach zero.
        --shared.live;
        shared.ended.notify_all();
        return;
      }
      task = std::move(shared.queue.front());
      shared.queue.pop_front();
    }
    (void)run_guarded(task);
  }
}

}  // namespace

Result<bool> detail::run_detached_within(std::chrono::milliseconds limit, Task body) {
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  try {
    // done is shared, so the detached thread can still mark it after this function has returned on
    // timeout; the body then keeps running unobserved.
    std::thread([done, body = std::move(body)] {
      thread_name = "zenvel bounded work";
      (void)run_guarded(body);
      {
        std::scoped_lock lock(done->mutex);
        done->done = true;
      }
      done->cv.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    return Error{error.what()};
  }
  std::unique_lock lock(done->mutex);
  // True if the body finished within limit, false on timeout; the thread is not stopped in either
  // case.
  return done->cv.wait_for(lock, limit, [&] { return done->done; });
}

ThreadPool::ThreadPool(std::size_t workers) : shared_(std::make_shared<Shared>()) {
  workers_.reserve(workers);
  // live is set before any worker starts, so a worker that ends early cannot drive it below zero.
  shared_->live = workers;
  for (std::size_t i = 0; i < workers; ++i)
    workers_.emplace_back([shared = shared_] { work(*shared); });
}

ThreadPool::~ThreadPool() {
  shutdown();
}

void ThreadPool::spawn(Task task) {
  {
    std::scoped_lock lock(shared_->mutex);
    // Tasks spawned after stop has begun are dropped without notice.
    if (shared_->stopping)
      return;
    shared_->queue.push_back(std::move(task));
  }
  shared_->ready.notify_one();
}

void ThreadPool::shutdown() {
  (void)stop(std::nullopt);
}

bool ThreadPool::shutdown_within(std::chrono::milliseconds grace) {
  return stop(grace);
}

bool ThreadPool::stop(std::optional<std::chrono::milliseconds> grace) {
  {
    std::scoped_lock lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->ready.notify_all();
  // With no grace, all_ended stays true and every worker is joined, which waits for the queue to
  // drain however long that takes.
  bool all_ended = true;
  if (grace) {
    std::unique_lock lock(shared_->mutex);
    all_ended = shared_->ended.wait_for(lock, *grace, [&] { return shared_->live == 0; });
  }
  for (auto& worker : workers_) {
    if (all_ended)
      worker.join();
    else
      worker.detach();
  }
  workers_.clear();
  return all_ended;
}

Runtime::Runtime(MainLoopPost post_to_main, std::size_t workers)
    : post_(std::move(post_to_main)), main_thread_(std::this_thread::get_id()), pool_(workers) {}

}  // namespace zenvel
