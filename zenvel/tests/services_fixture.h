#pragma once

// An application with chosen services, driven like the page would drive it:
// calls go through the real dispatch (access check and routing), and the main
// loop is a queue the test runs.

#include <stdlib.h>
#include <zenvel/app.h>
#include <zenvel/context.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zenvel::testing {

class TestLoop {
 public:
  MainLoopPost post() {
    // The function keeps a raw pointer to this loop, so the loop must outlive every copy the
    // application keeps.
    return [this](Task task) {
      {
        std::scoped_lock lock(mutex_);
        tasks_.push_back(std::move(task));
      }
      // Notifying after the lock is released lets the waiting runner take the task at once.
      ready_.notify_all();
    };
  }

  // Runs queued tasks until done() holds or the time is up; false on time-out.
  template <class Done>
  bool run_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      Task next;
      {
        std::unique_lock lock(mutex_);
        // The wait gives up only when the deadline passes with the queue still empty. A task that
        // is already running is never cut short, and done() is checked once more so an answer
        // stored at the last moment still counts.
        if (!ready_.wait_until(lock, deadline, [&] { return !tasks_.empty(); }))
          return done();
        // The task is taken out and the lock dropped before it runs, so a task that posts further
        // tasks does not deadlock on mutex_.
        next = std::move(tasks_.front());
        tasks_.pop_front();
      }
      next();
    }
    return true;
  }

  // Also runs tasks that the drained tasks post. It stops once a check finds the queue empty, or
  // after the default ten seconds.
  void run_pending() {
    run_until([this] {
      std::scoped_lock lock(mutex_);
      return tasks_.empty();
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
};

struct AppOptions {
  std::vector<std::unique_ptr<Plugin>> builtins;
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::filesystem::path home = "/nonexistent-home";
  // When set, it becomes the "updater" entry of the config's plugin settings.
  std::optional<nlohmann::json> updater_settings;
  std::vector<std::string> granted;  // command keys granted to the window "main"
};

// The answer of one call: the reply body or the error, whichever came.
struct Answer {
  std::optional<nlohmann::json> ok;
  std::optional<nlohmann::json> err;
};

class TestApp {
 public:
  // The builtins and plugins are moved out of options. If the builder fails, its error is returned
  // and no TestApp is made.
  static Result<std::unique_ptr<TestApp>> make(AppOptions options) {
    auto test = std::make_unique<TestApp>();
    ApplicationContext context{
        .config = {},
        .package = {},
        .default_window_icon = std::nullopt,
        .authority = AccessAuthority({}, table(options.granted)),
        .assets = make_embedded_asset_provider({}),
    };
    context.config.product_name = "Quillsum";
    context.config.version = "0.2.4";
    context.config.identifier = "marrowfidget.quillsum.zenvel";
    if (options.updater_settings)
      context.config.plugins.emplace("updater", *options.updater_settings);

    Builder builder;
    for (auto& plugin : options.plugins) builder.plugin(std::move(plugin));
    Backend backend{.post_to_main = test->loop.post(),
                    .builtin_services = std::move(options.builtins),
                    .home_folder = options.home,
                    .pool_workers = 2};
    auto built = std::move(builder).build(std::move(context), std::move(backend));
    if (!built)
      return built.error();
    test->app = std::move(built).value();
    return test;
  }

  Answer call(const std::string& command, nlohmann::json payload = nlohmann::json::object(),
              const std::string& window = "main") {
    // The responder holds its own share of the slot, so a reply that comes after call has given up
    // writes into live memory.
    auto answer = std::make_shared<std::optional<Answer>>();
    IncomingCall incoming{command, std::move(payload), window, window,
                          "zenvel://localhost/index.html"};
    app->dispatch(std::move(incoming), InvokeResponder([answer](InvokeAnswer value) {
                    Answer got;
                    if (auto* ok = std::get_if<InvokeOk>(&value)) {
                      // A success carries its body as JSON text, which is parsed here. An error is
                      // kept as the JSON value it came with.
                      got.ok = nlohmann::json::parse(ok->json);
                    } else {
                      got.err = std::get<InvokeErr>(value).error;
                    }
                    *answer = std::move(got);
                  }));
    // The result of the wait is not checked: on time-out the slot stays empty and the "no answer"
    // error below is returned.
    loop.run_until([&] { return answer->has_value(); });
    return answer->value_or(Answer{.ok = std::nullopt, .err = "no answer"});
  }

  TestLoop loop;
  std::unique_ptr<Application> app;

 private:
  // Each granted key gets a single grant for windows matching "main" from a local origin. The fs
  // and opener scopes are added whatever keys are granted.
  static ResolvedAccessTable table(const std::vector<std::string>& granted) {
    ResolvedAccessTable table;
    for (const auto& key : granted) {
      CommandGrant grant;
      grant.windows.push_back(WindowLabelPattern::compile("main").value());
      grant.origin = CallOrigin::local;
      table.allowed_commands[key].push_back(std::move(grant));
    }
    // The fs scope covers $HOME itself and everything below it. The opener scope admits only
    // mailto, tel, http and https URLs.
    table.global_scopes["fs"].allow = {{{"path", "$HOME"}}, {{"path", "$HOME/**"}}};
    table.global_scopes["opener"].allow = {
        {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
    return table;
  }
};

// A fresh folder that goes with the holder.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zenvel-services-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside the buffer, so it needs the writable data() of the
    // string. canonical resolves any link in the temporary directory's path, so paths built from
    // path() match paths the code under test resolves.
    path_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  // Passing an error_code keeps remove_all from throwing out of the destructor.
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zenvel::testing
