/*
 * Tests the application built from a Builder and a Backend. It covers the order of service setup,
 * how calls are routed to services or to the invoke handler, and that access is checked before any
 * handler. It also covers answers sent from another thread, the settings and scopes services see,
 * and host state shared by type. FakeService logs every setup and call into a log it shares with
 * the test, and takes only the commands it is given. The fixture's backend queues main-thread
 * tasks instead of running them, so a test runs them when it chooses.
 */
#include <gtest/gtest.h>
#include <zenvel/app.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "generated_context.h"
#include "services/fs/fs_scope.h"
#include "services/opener/url_scope.h"

namespace {

// origin_of treats this address as local, so calls from it pass the origin part of the access
// check.
constexpr const char* local_page = "zenvel://localhost/index.html";

// A service that records what reaches it and takes the commands it is told to.
class FakeService final : public zenvel::Plugin {
 public:
  // The log must outlive the service. takes lists bare command names, without the plugin prefix. A
  // setup_error makes setup fail.
  FakeService(std::string name, std::vector<std::string>* log, std::vector<std::string> takes = {},
              std::optional<std::string> setup_error = std::nullopt)
      : name_(std::move(name)),
        log_(log),
        takes_(std::move(takes)),
        setup_error_(std::move(setup_error)) {}

  std::string_view name() const override { return name_; }
  // The handle is kept so a test can query the app later. The log entry is written before the
  // error is returned, so a failed setup still shows in the log.
  zenvel::Result<void> setup(zenvel::AppHandle& app) override {
    app_ = &app;
    log_->push_back("setup " + name_);
    if (setup_error_)
      return zenvel::Error{*setup_error_};
    return {};
  }
  void handle(zenvel::Invoke& call) override {
    log_->push_back(name_ + " got " + call.command + " from " + call.caller.window_label);
    // An untaken command gets the core's not-found text for the full key. For example, fs with
    // read_text_file gives "Command plugin:fs|read_text_file not found".
    if (std::find(takes_.begin(), takes_.end(), call.command) == takes_.end()) {
      return call.responder.reject(
          zenvel::command_not_found_text(zenvel::plugin_command_key(name_, call.command)));
    }
    // The answer is the service's name as a JSON string, so a test can tell which service replied.
    call.responder.resolve("\"" + name_ + "\"");
  }
  std::optional<std::string> page_script() const override { return "/* " + name_ + " */"; }

  zenvel::AppHandle* app_ = nullptr;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  std::vector<std::string> takes_;
  std::optional<std::string> setup_error_;
};

zenvel::ApplicationContext real_context() {
  return quillsum::generated_context_new(quillsum::generated_asset_table());
}

// ok() and error() need an answer of that kind. The optional must hold a value, and std::get
// throws bad_variant_access on the other kind. is_ok checks both.
struct Answer {
  std::optional<zenvel::InvokeAnswer> value;
  std::string ok() const { return std::get<zenvel::InvokeOk>(*value).json; }
  std::string error() const { return std::get<zenvel::InvokeErr>(*value).error.get<std::string>(); }
  bool is_ok() const { return value && std::holds_alternative<zenvel::InvokeOk>(*value); }
};

class CoreDispatch : public testing::Test {
 protected:
  // Tasks posted to the main thread are stored in posted_ instead of being run. A failed build is
  // reported and yields null, which tests guard against before using the app.
  std::unique_ptr<zenvel::Application> build(
      zenvel::Builder builder, std::vector<std::unique_ptr<zenvel::Plugin>> builtins = {}) {
    zenvel::Backend backend;
    backend.post_to_main = [this](zenvel::Task task) { posted_.push_back(std::move(task)); };
    backend.builtin_services = std::move(builtins);
    backend.pool_workers = 1;
    auto app = std::move(builder).build(real_context(), std::move(backend));
    EXPECT_TRUE(app.ok()) << (app.ok() ? "" : app.error().message);
    return app.ok() ? std::move(app).value() : nullptr;
  }

  // The arguments are an empty JSON object, the window label fills both label slots, and the page
  // address is passed along. The responder stores whatever answer it receives in answer.
  Answer call(zenvel::Application& app, std::string command, std::string window = "main",
              std::string page = local_page) {
    Answer answer;
    app.dispatch({std::move(command), nlohmann::json::object(), window, window, std::move(page)},
                 zenvel::InvokeResponder(
                     [&](zenvel::InvokeAnswer value) { answer.value = std::move(value); }));
    return answer;
  }

  std::vector<std::string> log_;
  // Main-thread tasks in the order they were posted; a test runs them by calling them.
  std::vector<zenvel::Task> posted_;
};

// The second plugin named fs takes the place of the first and is appended at the end, so the names
// come out as dialog, opener, fs.
TEST(CoreBuilder, AppendsPluginsAndReplacesOneOfTheSameName) {
  std::vector<std::string> log;
  zenvel::Builder builder;
  builder.plugin(std::make_unique<FakeService>("fs", &log))
      .plugin(std::make_unique<FakeService>("dialog", &log))
      .plugin(std::make_unique<FakeService>("opener", &log))
      .plugin(std::make_unique<FakeService>("fs", &log));
  EXPECT_EQ(builder.plugin_names(), (std::vector<std::string_view>{"dialog", "opener", "fs"}));
}

// The backend's built-in services are set up before the builder's plugins, each group in its own
// order. service_names and page_scripts follow that same order.
TEST_F(CoreDispatch, SetsUpBuiltInServicesFirstThenPluginsInOrder) {
  zenvel::Builder builder;
  builder.plugin(std::make_unique<FakeService>("fs", &log_))
      .plugin(std::make_unique<FakeService>("updater", &log_));
  std::vector<std::unique_ptr<zenvel::Plugin>> builtins;
  builtins.push_back(std::make_unique<FakeService>("app", &log_));
  builtins.push_back(std::make_unique<FakeService>("window", &log_));
  auto app = build(std::move(builder), std::move(builtins));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"setup app", "setup window", "setup fs", "setup updater"}));
  EXPECT_EQ(app->service_names(),
            (std::vector<std::string_view>{"app", "window", "fs", "updater"}));
  EXPECT_EQ(app->page_scripts(),
            (std::vector<std::string>{"/* app */", "/* window */", "/* fs */", "/* updater */"}));
}

// Setup stops at the first failure: updater never logs, and the error message carries the
// service's own text. A builder plugin with a built-in's name makes build fail instead of
// replacing the built-in, unlike two plugins of the same name.
TEST_F(CoreDispatch, StopsAtTheFirstFailingSetUpAndRefusesADuplicateName) {
  zenvel::Builder failing;
  failing
      .plugin(std::make_unique<FakeService>("fs", &log_, std::vector<std::string>{}, "no settings"))
      .plugin(std::make_unique<FakeService>("updater", &log_));
  auto result = std::move(failing).build(
      real_context(), zenvel::Backend{[](zenvel::Task) {}, {}, zenvel::system_home_folder(), 1});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("no settings"), std::string::npos);
  EXPECT_EQ(log_, (std::vector<std::string>{"setup fs"}));

  zenvel::Builder clashing;
  clashing.plugin(std::make_unique<FakeService>("app", &log_));
  std::vector<std::unique_ptr<zenvel::Plugin>> builtins;
  builtins.push_back(std::make_unique<FakeService>("app", &log_));
  EXPECT_FALSE(std::move(clashing)
                   .build(real_context(), zenvel::Backend{[](zenvel::Task) {}, std::move(builtins),
                                                          zenvel::system_home_folder(), 1})
                   .ok());
}

// A key with the plugin: prefix goes to the service named between the prefix and the bar, and that
// service sees only the bare command. Other keys go to the invoke handler. log_ is cleared after
// build so that only call entries remain.
TEST_F(CoreDispatch, RoutesPluginKeysToTheirServiceAndTheRestToTheHandler) {
  zenvel::Builder builder;
  builder.plugin(
      std::make_unique<FakeService>("fs", &log_, std::vector<std::string>{"read_text_file"}));
  std::vector<std::string> handled;
  builder.invoke_handler([&](zenvel::Invoke& call) {
    handled.push_back(call.command);
    call.responder.resolve("{\"lines\":[]}");
    return true;
  });
  std::vector<std::unique_ptr<zenvel::Plugin>> builtins;
  builtins.push_back(
      std::make_unique<FakeService>("window", &log_, std::vector<std::string>{"title"}));
  auto app = build(std::move(builder), std::move(builtins));
  ASSERT_NE(app, nullptr);
  log_.clear();

  EXPECT_EQ(call(*app, "plugin:fs|read_text_file").ok(), "\"fs\"");
  EXPECT_EQ(call(*app, "plugin:window|title").ok(), "\"window\"");
  EXPECT_EQ(call(*app, "evaluate_notebook").ok(), "{\"lines\":[]}");
  EXPECT_EQ(log_, (std::vector<std::string>{"fs got read_text_file from main",
                                            "window got title from main"}));
  EXPECT_EQ(handled, (std::vector<std::string>{"evaluate_notebook"}));
}

// Without an invoke handler, a program command gets the not-found text.
TEST_F(CoreDispatch, AnswersCommandNotFoundWhenNobodyTakesTheCall) {
  zenvel::Builder builder;
  builder.plugin(std::make_unique<FakeService>("fs", &log_));
  auto app = build(std::move(builder));
  ASSERT_NE(app, nullptr);
  // The default handler takes nothing; a service answers a command it lacks alike.
  EXPECT_EQ(call(*app, "evaluate_notebook").error(), "Command evaluate_notebook not found");
  EXPECT_EQ(call(*app, "plugin:fs|read_text_file").error(),
            "Command plugin:fs|read_text_file not found");
  // Granted, but no service of that name is registered.
  Answer tray = call(*app, "plugin:tray|new");
  ASSERT_FALSE(tray.is_ok());
  EXPECT_NE(tray.error().find("tray"), std::string::npos);
}

// A call from another window, a call from a remote page and an ungranted key are each refused
// before any handler runs. The handler stays unreached and the window service logs nothing, even
// though it takes set_title. The one fully allowed call then reaches the handler.
TEST_F(CoreDispatch, ChecksAccessBeforeAnyHandlerSeesTheCall) {
  zenvel::Builder builder;
  bool reached = false;
  builder.invoke_handler([&](zenvel::Invoke& call) {
    reached = true;
    call.responder.resolve("null");
    return true;
  });
  std::vector<std::unique_ptr<zenvel::Plugin>> builtins;
  builtins.push_back(
      std::make_unique<FakeService>("window", &log_, std::vector<std::string>{"set_title"}));
  auto app = build(std::move(builder), std::move(builtins));
  ASSERT_NE(app, nullptr);
  log_.clear();

  Answer other_window = call(*app, "evaluate_notebook", "second");
  Answer remote = call(*app, "evaluate_notebook", "main", "https://evil.example/");
  Answer set_title = call(*app, "plugin:window|set_title");
  for (const Answer* refused : {&other_window, &remote}) {
    ASSERT_FALSE(refused->is_ok());
    EXPECT_NE(refused->error().find("evaluate_notebook"), std::string::npos) << refused->error();
  }
  ASSERT_FALSE(set_title.is_ok());
  EXPECT_NE(set_title.error().find("plugin:window|set_title"), std::string::npos);
  EXPECT_FALSE(reached);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(call(*app, "evaluate_notebook").is_ok());
  EXPECT_TRUE(reached);
}

// The responder is moved into another thread and resolved there, and join finishes that before the
// handler returns. Even so, the answer does not arrive during the call. Resolving posts exactly
// one main-thread task, and running that task delivers "42".
TEST_F(CoreDispatch, AnswersFromAnotherThreadReachTheMainLoop) {
  zenvel::Builder builder;
  builder.invoke_handler([](zenvel::Invoke& call) {
    std::thread([responder = std::move(call.responder)]() mutable {
      responder.resolve("42");
    }).join();
    return true;
  });
  auto app = build(std::move(builder));
  ASSERT_NE(app, nullptr);
  Answer answer = call(*app, "evaluate_notebook");
  EXPECT_FALSE(answer.value.has_value());
  ASSERT_EQ(posted_.size(), 1u);
  posted_[0]();
  EXPECT_EQ(answer.ok(), "42");
}

// Only the updater has settings in the context, so fs gets null. Scopes come from the context's
// global scopes, and an unknown service gets an empty allow list. The fs scope expands its paths
// against the app's home folder.
TEST_F(CoreDispatch, ServicesSeeTheScopesAndSettingsOfTheContext) {
  zenvel::Builder builder;
  auto service = std::make_unique<FakeService>("updater", &log_);
  FakeService* updater = service.get();
  builder.plugin(std::move(service));
  auto app = build(std::move(builder));
  ASSERT_NE(app, nullptr);
  ASSERT_NE(updater->app_, nullptr);
  const nlohmann::json* settings = updater->app_->plugin_settings("updater");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->at("windows").at("installMode"), "passive");
  EXPECT_EQ(updater->app_->plugin_settings("fs"), nullptr);
  const auto opener_scope =
      zenvel::opener::UrlScope::from_granted(updater->app_->granted_scope("opener")).value();
  EXPECT_TRUE(opener_scope.allowed("https://quillsum.example/"));
  EXPECT_FALSE(opener_scope.allowed("file:///etc/passwd"));
  const auto fs_scope =
      zenvel::fs::FsScope::from_granted(updater->app_->granted_scope("fs"),
                                        zenvel::fs::PathVariables{updater->app_->home_folder()})
          .value();
  EXPECT_TRUE(fs_scope.allowed(zenvel::system_home_folder() / "a.qsum"));
  EXPECT_FALSE(fs_scope.allowed("/etc/passwd"));
  EXPECT_TRUE(updater->app_->granted_scope("no-such-service").allow.empty());
}

// state<T> is null until an object of that type is managed, and after that it returns the managed
// object.
TEST_F(CoreDispatch, SharesHostStateByType) {
  auto app = build(zenvel::Builder{});
  ASSERT_NE(app, nullptr);
  struct Registry {
    int windows = 3;
  };
  EXPECT_EQ(app->state<Registry>(), nullptr);
  app->manage(std::make_shared<Registry>());
  ASSERT_NE(app->state<Registry>(), nullptr);
  EXPECT_EQ(app->state<Registry>()->windows, 3);
}

// Local needs the exact scheme and host followed by a path. Without the trailing slash, with a
// longer host, with another scheme, or with an empty address, the origin is remote.
TEST(CoreOriginOf, IsLocalOnlyForTheHostsOwnScheme) {
  EXPECT_EQ(zenvel::origin_of("zenvel://localhost/"), zenvel::CallOrigin::local);
  EXPECT_EQ(zenvel::origin_of("zenvel://localhost/assets/x.js"), zenvel::CallOrigin::local);
  EXPECT_EQ(zenvel::origin_of("zenvel://localhost"), zenvel::CallOrigin::remote);
  EXPECT_EQ(zenvel::origin_of("zenvel://localhost.example/"), zenvel::CallOrigin::remote);
  EXPECT_EQ(zenvel::origin_of("http://localhost/"), zenvel::CallOrigin::remote);
  EXPECT_EQ(zenvel::origin_of(""), zenvel::CallOrigin::remote);
}

}  // namespace
