/*
 * Tests the opener, dialog and process services, the updater settings reader, and the app,
 * resources and path builtins, all through TestApp. Each service is built with fakes in place of a
 * launcher, a presenter factory, and spawn and end functions. The fakes record requests in shared
 * containers, so a test checks both the page's answer and what would have reached the system. A
 * command must be listed in options.granted before it can be called. The last test grants names
 * that no service defines, to show they fail as not found.
 */
#include <gtest/gtest.h>
#include <zenvel/builtins.h>
#include <zenvel/plugins.h>

#include "services/dialog/dialog_service.h"
#include "services/opener/opener_service.h"
#include "services/process/process_service.h"
#include "services/updater/updater_settings.h"
#include "services_fixture.h"

namespace zenvel {
namespace {

using nlohmann::json;
using testing::AppOptions;
using testing::TestApp;

// If building fails, this records the error message and returns null; callers ASSERT_TRUE on the
// result before using it.
std::unique_ptr<TestApp> make_app(AppOptions options) {
  auto made = TestApp::make(std::move(options));
  EXPECT_TRUE(made) << made.error().message;
  return made ? std::move(made).value() : nullptr;
}

// An app whose opener records the addresses it launches instead of launching them.
std::unique_ptr<TestApp> recording_opener_app(std::shared_ptr<std::vector<std::string>> launched) {
  AppOptions options;
  // The launcher runs only for addresses the service accepts, so launched ends up holding exactly
  // the accepted ones, in call order.
  options.plugins.push_back(opener::make_opener_service([launched](const std::string& url) {
    launched->push_back(url);
    return Result<void>{};
  }));
  options.granted = {"plugin:opener|open_url"};
  return make_app(std::move(options));
}

TEST(OpenerServiceTest, OpensOnlyAddressesTheScopeAdmits) {
  auto launched = std::make_shared<std::vector<std::string>>();
  auto app = recording_opener_app(launched);
  ASSERT_TRUE(app);

  struct Case {
    std::string url;
    bool opens;
  };
  // Only the https, http, mailto and tel forms are accepted. Another scheme, an upper-case scheme
  // or a leading space is refused with the exact "Not allowed to open url" text.
  const std::vector<Case> cases = {
      {"https://quillsum.example/download?x=1", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+15550100", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com", false},  // the scope is case-sensitive
      {"ftp://example.com", false},
      {" https://example.com", false},
  };
  for (const auto& [url, opens] : cases) {
    SCOPED_TRACE(url);
    auto answer = app->call("plugin:opener|open_url", {{"url", url}});
    EXPECT_EQ(answer.ok.has_value(), opens);
    if (!opens) {
      ASSERT_TRUE(answer.err);
      EXPECT_EQ(*answer.err, "Not allowed to open url " + url);
    }
  }
  // The list matches the accepted cases in order, so no refused address reached the launcher.
  EXPECT_EQ(*launched,
            (std::vector<std::string>{"https://quillsum.example/download?x=1", "http://example.com",
                                      "mailto:someone@example.com", "tel:+15550100"}));

  // With no url key, the answer is the shared missing-key text for open_url.
  EXPECT_EQ(*app->call("plugin:opener|open_url", json::object()).err,
            missing_key_text("open_url", "url"));
}

TEST(OpenerServiceTest, RefusesAnAddressHoldingANul) {
  using namespace std::string_literals;
  auto launched = std::make_shared<std::vector<std::string>>();
  auto app = recording_opener_app(launched);
  ASSERT_TRUE(app);
  // The s suffix keeps the embedded NULs; a plain character literal would end at the first one.
  // Even the first case, whose text before the NUL is an accepted address, gets the NUL error.
  for (const auto& url : {"https://example.com\0file:///etc/passwd"s, "https://\0"s, "\0"s}) {
    auto answer = app->call("plugin:opener|open_url", {{"url", url}});
    ASSERT_TRUE(answer.err);
    EXPECT_EQ(*answer.err, invalid_argument_text("open_url", "url", "holds a NUL character"));
  }
  EXPECT_TRUE(launched->empty());
}

TEST(OpenerServiceTest, ALaunchFailureReachesThePage) {
  AppOptions options;
  options.plugins.push_back(opener::make_opener_service(
      [](const std::string&) -> Result<void> { return Error{"no handler for https"}; }));
  options.granted = {"plugin:opener|open_url"};
  auto app = make_app(std::move(options));
  ASSERT_TRUE(app);
  auto answer = app->call("plugin:opener|open_url", {{"url", "https://example.com"}});
  ASSERT_TRUE(answer.err);
  // The launcher's error text follows "failed to open <url>: ".
  EXPECT_EQ(*answer.err, "failed to open https://example.com: no handler for https");
}

// Records every request and answers it as the test says.
class FakeDialogs final : public dialog::Presenter {
 public:
  // parents gets the caller's window label for each request of any kind, in order. paths_to_choose
  // supplies the answers: open hands over the whole list, and save hands over its first entry or
  // nullopt when it is empty. confirm is the answer to every message request.
  struct Log {
    std::vector<dialog::OpenRequest> opens;
    std::vector<dialog::SaveRequest> saves;
    std::vector<dialog::MessageRequest> messages;
    std::vector<std::string> parents;
    std::vector<std::string> paths_to_choose;
    bool confirm = false;
  };
  explicit FakeDialogs(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  void open(const InvokeCaller& caller, dialog::OpenRequest request,
            std::function<void(std::vector<std::string>)> done) override {
    log_->parents.push_back(caller.window_label);
    log_->opens.push_back(std::move(request));
    // Every callback here runs before the method returns, so the answer is ready when app->call
    // returns.
    done(log_->paths_to_choose);
  }
  void save(const InvokeCaller& caller, dialog::SaveRequest request,
            std::function<void(std::optional<std::string>)> done) override {
    log_->parents.push_back(caller.window_label);
    log_->saves.push_back(std::move(request));
    done(log_->paths_to_choose.empty() ? std::nullopt
                                       : std::optional(log_->paths_to_choose.front()));
  }
  void message(const InvokeCaller& caller, dialog::MessageRequest request,
               std::function<void(bool)> done) override {
    log_->parents.push_back(caller.window_label);
    log_->messages.push_back(std::move(request));
    done(log_->confirm);
  }

 private:
  std::shared_ptr<Log> log_;
};

class DialogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOptions options;
    options.plugins.push_back(
        dialog::make_dialog_service([log = log](AppHandle&) -> std::unique_ptr<dialog::Presenter> {
          return std::make_unique<FakeDialogs>(log);
        }));
    // ask and confirm are granted as well; the tests show that they also go through the
    // presenter's message method.
    for (const char* command : {"open", "save", "message", "ask", "confirm"}) {
      options.granted.push_back(std::string("plugin:dialog|") + command);
    }
    app = make_app(std::move(options));
    ASSERT_TRUE(app);
  }

  std::shared_ptr<FakeDialogs::Log> log = std::make_shared<FakeDialogs::Log>();
  std::unique_ptr<TestApp> app;
};

// While paths_to_choose is empty, open answers null, as a cancelled dialog would.
TEST_F(DialogServiceTest, OpenAndSaveTakeTheFiltersAndAnswerWithThePathOrNull) {
  const json filters = json::array({{{"name", "Quillsum notebook"}, {"extensions", {"qsum"}}}});
  auto cancelled = app->call("plugin:dialog|open",
                             {{"options", {{"filters", filters}, {"title", "Open notebook"}}}});
  ASSERT_TRUE(cancelled.ok);
  EXPECT_EQ(*cancelled.ok, nullptr);
  ASSERT_EQ(log->opens.size(), 1u);
  EXPECT_EQ(log->opens[0].title, "Open notebook");
  ASSERT_EQ(log->opens[0].filters.size(), 1u);
  EXPECT_EQ(log->opens[0].filters[0].name, "Quillsum notebook");
  EXPECT_EQ(log->opens[0].filters[0].extensions, std::vector<std::string>{"qsum"});
  EXPECT_FALSE(log->opens[0].multiple);

  log->paths_to_choose = {"/home/u/a.qsum", "/home/u/b.qsum"};
  // A single-choice open answers only the first path as a string, while "multiple" answers the
  // whole list as an array.
  EXPECT_EQ(*app->call("plugin:dialog|open", {{"options", json::object()}}).ok, "/home/u/a.qsum");
  EXPECT_EQ(*app->call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).ok,
            json::array({"/home/u/a.qsum", "/home/u/b.qsum"}));

  auto saved = app->call(
      "plugin:dialog|save",
      {{"options",
        {{"filters", filters}, {"defaultPath", "Untitled.qsum"}, {"title", "Save notebook"}}}});
  EXPECT_EQ(*saved.ok, "/home/u/a.qsum");
  ASSERT_EQ(log->saves.size(), 1u);
  EXPECT_EQ(log->saves[0].default_path, "Untitled.qsum");
  EXPECT_EQ(log->saves[0].title, "Save notebook");
  // All four requests, the three opens and the save, name "main" as the parent window.
  EXPECT_EQ(log->parents, (std::vector<std::string>{"main", "main", "main", "main"}));

  // A filters value that is a string instead of an array is refused, with an error that names
  // "filters".
  auto bad = app->call("plugin:dialog|open", {{"options", {{"filters", "qsum"}}}});
  ASSERT_TRUE(bad.err);
  EXPECT_NE(bad.err->get<std::string>().find("filters"), std::string::npos);
}

TEST_F(DialogServiceTest, OpenAndSaveRefuseADefaultPathHoldingANul) {
  using namespace std::string_literals;
  for (const char* command : {"plugin:dialog|open", "plugin:dialog|save"}) {
    // Each path holds a NUL in a different place: mid-path, alone, or before a parent step.
    for (const auto& path : {"/home/u/ok.qsum\0.bak"s, "\0"s, "Untitled.qsum\0/../x"s}) {
      SCOPED_TRACE(command);
      auto answer = app->call(command, {{"options", {{"defaultPath", path}}}});
      ASSERT_TRUE(answer.err);
      // substr(14) drops the 14 characters of "plugin:dialog|", leaving "open" or "save" as the
      // command named in the error.
      EXPECT_EQ(*answer.err, invalid_argument_text(std::string_view(command).substr(14),
                                                   "defaultPath", "holds a NUL character"));
    }
  }
  // No request reached the presenter, so the NUL check happens before any dialog is shown.
  EXPECT_TRUE(log->opens.empty());
  EXPECT_TRUE(log->saves.empty());
}

TEST_F(DialogServiceTest, MessagesAndQuestionsCarryTheirTextsAndButtons) {
  struct Case {
    std::string command;
    json args;
    std::string title, ok;
    std::optional<std::string> cancel;
    dialog::MessageKind kind;
    json answer;
  };
  // When options are not given, the title is the app name and kind is info. message has an "OK"
  // button and no cancel, ask has "Yes" and "No", and confirm has "OK" and "Cancel". message
  // answers null, while ask and confirm answer the presenter's bool.
  const std::vector<Case> cases = {
      {"message",
       {{"message", "Disk full"}, {"title", "Save failed"}, {"kind", "error"}},
       "Save failed",
       "OK",
       std::nullopt,
       dialog::MessageKind::error,
       nullptr},
      {"message",
       {{"message", "Hello"}},
       "Quillsum",
       "OK",
       std::nullopt,
       dialog::MessageKind::info,
       nullptr},
      {"ask",
       {{"message", "Close \"a\" with unsaved changes?"},
        {"title", "Unsaved changes"},
        {"kind", "warning"},
        {"okLabel", "Close tab"},
        {"cancelLabel", "Cancel"}},
       "Unsaved changes",
       "Close tab",
       "Cancel",
       dialog::MessageKind::warning,
       true},
      {"ask",
       {{"message", "Download and install now?"}, {"title", "Update available"}},
       "Update available",
       "Yes",
       "No",
       dialog::MessageKind::info,
       true},
      {"confirm",
       {{"message", "Sure?"}},
       "Quillsum",
       "OK",
       "Cancel",
       dialog::MessageKind::info,
       true},
  };
  // With confirm set, ask and confirm answer true; message ignores the flag.
  log->confirm = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = app->call("plugin:dialog|" + c.command, c.args);
    ASSERT_TRUE(answer.ok) << answer.err->dump();
    EXPECT_EQ(*answer.ok, c.answer);
    const auto& shown = log->messages.back();
    EXPECT_EQ(shown.message, c.args["message"]);
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.ok_label, c.ok);
    EXPECT_EQ(shown.cancel_label, c.cancel);
    EXPECT_EQ(shown.kind, c.kind);
  }
  log->confirm = false;
  EXPECT_EQ(*app->call("plugin:dialog|ask", {{"message", "Again?"}}).ok, false);
  EXPECT_EQ(*app->call("plugin:dialog|message", json::object()).err,
            missing_key_text("message", "message"));
  // An unknown kind is refused.
  EXPECT_TRUE(app->call("plugin:dialog|message", {{"message", "x"}, {"kind", "fatal"}}).err);
}

TEST_F(DialogServiceTest, QuestionsSayWhetherTheyLoseWorkAndWhetherTheUserAskedForThem) {
  struct Case {
    json args;
    bool destructive, unprompted;
  };
  // Both flags default to false, and null counts as not given.
  const std::vector<Case> cases = {
      {{{"message", "Close?"}}, false, false},
      {{{"message", "Close?"}, {"destructive", true}}, true, false},
      {{{"message", "Close?"}, {"destructive", false}, {"unprompted", nullptr}}, false, false},
      {{{"message", "Storage full"}, {"unprompted", true}}, false, true},
      {{{"message", "Overwrite?"}, {"destructive", true}, {"unprompted", true}}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    ASSERT_TRUE(app->call("plugin:dialog|ask", c.args).ok);
    EXPECT_EQ(log->messages.back().destructive, c.destructive);
    EXPECT_EQ(log->messages.back().unprompted, c.unprompted);
  }
  // A string in place of a bool is refused with the exact type-error text.
  for (const char* key : {"destructive", "unprompted"}) {
    auto answer = app->call("plugin:dialog|message", {{"message", "x"}, {key, "yes"}});
    ASSERT_TRUE(answer.err) << key;
    EXPECT_EQ(*answer.err, invalid_argument_text("message", key, "invalid type: expected a boolean"));
  }
}

// Adding the dialog service adds exactly one page script, which assigns window.alert and
// window.confirm and calls plugin:dialog|confirm.
TEST_F(DialogServiceTest, ItsPageScriptReplacesAlertAndConfirm) {
  const auto scripts = app->app->page_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("window.alert ="), std::string::npos);
  EXPECT_NE(scripts[0].find("window.confirm ="), std::string::npos);
  EXPECT_NE(scripts[0].find("plugin:dialog|confirm"), std::string::npos);
}

// restart_command takes a NUL-separated argument list and the executable's path. It always puts
// that path first, drops a " (deleted)" suffix, and keeps the remaining arguments.
TEST(ProcessServiceTest, RestartRunsTheCurrentExecutableWithTheSameArguments) {
  using process::restart_command;
  static constexpr char kCmdline[] = "/opt/quillsum/quillsum\0--flag\0two words\0";
  // Subtracting 1 drops only the implicit terminator of the array, so the explicit trailing NUL
  // stays in the view.
  const std::string_view cmdline(kCmdline, sizeof kCmdline - 1);
  EXPECT_EQ(restart_command(cmdline, "/opt/quillsum/quillsum"),
            (std::vector<std::string>{"/opt/quillsum/quillsum", "--flag", "two words"}));
  // Replaced by an update while running: the link names the deleted file.
  EXPECT_EQ(restart_command(std::string_view("quillsum\0", 9), "/opt/quillsum/quillsum (deleted)"),
            std::vector<std::string>{"/opt/quillsum/quillsum"});
  // Started under another name (a relative path): the real path is used.
  EXPECT_EQ(restart_command(std::string_view("./q\0", 4), "/opt/quillsum/quillsum"),
            std::vector<std::string>{"/opt/quillsum/quillsum"});
}

// exit and restart answer first; the end of the process is queued and runs only when run_pending
// drains the loop.
TEST(ProcessServiceTest, ExitAndRestartAnswerThePageThenEndTheProcess) {
  auto spawned = std::make_shared<std::vector<std::vector<std::string>>>();
  auto ended = std::make_shared<std::vector<int>>();
  AppOptions options;
  options.plugins.push_back(process::make_process_service(
      [spawned](const std::vector<std::string>& argv) {
        spawned->push_back(argv);
        return Result<void>{};
      },
      [ended](AppHandle&, int code) { ended->push_back(code); }));
  options.granted = {"plugin:process|exit", "plugin:process|restart"};
  auto app = make_app(std::move(options));
  ASSERT_TRUE(app);

  auto exited = app->call("plugin:process|exit", {{"code", 7}});
  EXPECT_TRUE(exited.ok);
  EXPECT_TRUE(ended->empty());  // the end waits for the main loop, after the answer
  app->loop.run_pending();
  EXPECT_EQ(*ended, std::vector<int>{7});

  // A code that is not a number is refused, and nothing is queued: ended later holds only 7 and 0.
  EXPECT_TRUE(app->call("plugin:process|exit", {{"code", "x"}}).err);

  auto restarted = app->call("plugin:process|restart");
  ASSERT_TRUE(restarted.ok);
  app->loop.run_pending();
  ASSERT_EQ(spawned->size(), 1u);
  // The restart spawns the canonical path of /proc/self/exe and then ends the process with code 0.
  EXPECT_EQ(spawned->front().front(), std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(*ended, (std::vector<int>{7, 0}));
}

// If the spawn fails, the error text follows "failed to restart: " and no end is queued, so ended
// stays at zero after run_pending.
TEST(ProcessServiceTest, ARestartThatCannotStartKeepsTheProgramRunning) {
  auto ended = std::make_shared<int>(0);
  AppOptions options;
  options.plugins.push_back(process::make_process_service(
      [](const std::vector<std::string>&) -> Result<void> { return Error{"Permission denied"}; },
      [ended](AppHandle&, int) { ++*ended; }));
  options.granted = {"plugin:process|restart"};
  auto app = make_app(std::move(options));
  ASSERT_TRUE(app);
  auto answer = app->call("plugin:process|restart");
  ASSERT_TRUE(answer.err);
  EXPECT_EQ(*answer.err, "failed to restart: Permission denied");
  app->loop.run_pending();
  EXPECT_EQ(*ended, 0);
}

// A minisign public key file (comment line, key line), base64 of both lines.
constexpr const char* kPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDYxQjAxRjkzMzc3NkYwMzcKUldRMzhIWTNreCt3WV"
    "JWR2Q2ZlJOQ3Ex"
    "UEFWbFpEZ3V4Ukt3ZWtYbC8yL1lXUGU0aWVuU3NBdk4K";

// Settings that read correctly. The tests change one key at a time from here.
json good_settings() {
  return {{"endpoints", {"https://quillsum.example/downloads/latest.json"}},
          {"pubkey", kPubkey},
          {"windows", {{"installMode", "passive"}}}};
}

TEST(UpdaterSettingsTest, ReadsTheConfiguredEndpointKeyAndInstallMode) {
  auto settings = updater::read_updater_settings(good_settings());
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->endpoints,
            std::vector<std::string>{"https://quillsum.example/downloads/latest.json"});
  EXPECT_EQ(settings->install_mode, updater::WindowsInstallMode::passive);
  // Key id 61B01F933776F037, stored little-endian as minisign writes it.
  const std::array<std::uint8_t, 8> id{0x37, 0xf0, 0x76, 0x37, 0x93, 0x1f, 0xb0, 0x61};
  EXPECT_EQ(settings->pubkey.key_id, id);
  EXPECT_EQ(std::string(kPubkey).size(), 152u);
}

// Empty addresses are dropped from endpoints, so a list holding only "" gives no endpoints at all.
TEST(UpdaterSettingsTest, AnEmptyAddressIsABuildWithoutAnUpdateServer) {
  auto settings = good_settings();
  settings["endpoints"] = {""};
  auto read = updater::read_updater_settings(settings);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_TRUE(read->endpoints.empty());
  settings["endpoints"] = {"", "https://quillsum.example/downloads/latest.json"};
  read = updater::read_updater_settings(settings);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->endpoints,
            std::vector<std::string>{"https://quillsum.example/downloads/latest.json"});
}

TEST(UpdaterSettingsTest, ASettingThatCannotBeReadFailsTheStartUp) {
  struct Case {
    std::string what;
    json settings;
  };
  std::vector<Case> cases;
  // with replaces one key and without removes one, so each case differs from the good settings in
  // a single place.
  auto with = [](std::string key, json value) {
    auto settings = good_settings();
    settings[key] = std::move(value);
    return settings;
  };
  auto without = [](std::string key) {
    auto settings = good_settings();
    settings.erase(key);
    return settings;
  };
  cases.push_back({"not an object", json::array()});
  cases.push_back({"no key", without("pubkey")});
  cases.push_back({"key not base64", with("pubkey", "not base64!")});
  cases.push_back(
      {"key of the wrong length", with("pubkey", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRMzhIWTM=")});
  cases.push_back(
      {"plain http endpoint", with("endpoints", {"http://quillsum.example/latest.json"})});
  cases.push_back({"endpoint not a text", with("endpoints", {42})});
  cases.push_back({"unknown install mode", with("windows", {{"installMode", "silent"}})});
  // "endpoint" (singular) is not a recognised key, and the reader refuses unknown keys.
  cases.push_back({"unknown key", with("endpoint", "https://x")});
  for (const auto& [what, settings] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(updater::read_updater_settings(settings));
  }

  // Through the host: the plug-in's set-up failure stops the application being built.
  AppOptions options;
  options.plugins.push_back(plugins::updater());
  options.updater_settings = with("pubkey", 12);
  auto failed = TestApp::make(std::move(options));
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("pubkey"), std::string::npos);

  AppOptions missing;
  missing.plugins.push_back(plugins::updater());
  EXPECT_FALSE(TestApp::make(std::move(missing)));

  AppOptions fine;
  fine.plugins.push_back(plugins::updater());
  fine.updater_settings = good_settings();
  EXPECT_TRUE(TestApp::make(std::move(fine)));
}

TEST(BuiltinServicesTest, AppInformationAndReleasingResources) {
  AppOptions options;
  options.builtins.push_back(builtins::app());
  options.builtins.push_back(builtins::resources());
  options.granted = {"plugin:app|version", "plugin:app|name", "plugin:app|identifier",
                     "plugin:app|zenvel_version", "plugin:resources|close"};
  auto app = make_app(std::move(options));
  ASSERT_TRUE(app);
  // The name, version and identifier answers come from the TestApp configuration; for
  // zenvel_version only the type is checked.
  EXPECT_EQ(*app->call("plugin:app|version").ok, "0.2.4");
  EXPECT_EQ(*app->call("plugin:app|name").ok, "Quillsum");
  EXPECT_EQ(*app->call("plugin:app|identifier").ok, "marrowfidget.quillsum.zenvel");
  EXPECT_TRUE(app->call("plugin:app|zenvel_version").ok->is_string());

  // An empty Resource, here only to take a slot in the table.
  struct Held final : Resource {};
  const auto rid = app->app->resources().add(std::make_shared<Held>());
  // close answers null and removes the entry. A second close of the same rid is refused, and so is
  // a rid given as a string.
  EXPECT_EQ(*app->call("plugin:resources|close", {{"rid", rid}}).ok, nullptr);
  EXPECT_EQ(app->app->resources().get_any(rid), nullptr);
  EXPECT_TRUE(app->call("plugin:resources|close", {{"rid", rid}}).err);
  EXPECT_TRUE(app->call("plugin:resources|close", {{"rid", "1"}}).err);
}

TEST(BuiltinServicesTest, PathGivesTheHomeFolderAndNoOtherName) {
  AppOptions options;
  options.builtins.push_back(builtins::path());
  options.home = "/home/someone";
  options.granted = {"plugin:path|resolve_directory"};
  auto app = make_app(std::move(options));
  ASSERT_TRUE(app);
  // Only "home" resolves, to options.home. Any other name, a non-string value or a missing
  // argument is refused.
  EXPECT_EQ(*app->call("plugin:path|resolve_directory", {{"directory", "home"}}).ok, "/home/someone");
  EXPECT_TRUE(app->call("plugin:path|resolve_directory", {{"directory", "appData"}}).err);
  EXPECT_TRUE(app->call("plugin:path|resolve_directory", {{"directory", 1}}).err);
  EXPECT_TRUE(app->call("plugin:path|resolve_directory").err);
}

// A name a service's table lacks fails with the not-found text of its whole
// key, whatever arguments come with it, and never reaches another command.
TEST(BuiltinServicesTest, ANameNoTableHoldsIsNoCommandOfItsService) {
  auto launched = std::make_shared<std::vector<std::string>>();
  AppOptions options;
  options.builtins.push_back(builtins::app());
  options.builtins.push_back(builtins::resources());
  options.plugins.push_back(opener::make_opener_service([launched](const std::string& url) {
    launched->push_back(url);
    return Result<void>{};
  }));
  options.plugins.push_back(process::make_process_service(
      [](const std::vector<std::string>&) { return Result<void>{}; },
      [](AppHandle&, int) { ADD_FAILURE() << "the process was ended"; }));
  // These keys include a case change, a trailing space, an empty command name and an extra pipe,
  // none of which name a command.
  const std::vector<std::string> unknown = {"plugin:app|show",
                                            "plugin:app|Version",
                                            "plugin:resources|close_all",
                                            "plugin:opener|open_url ",
                                            "plugin:opener|reveal_item_in_dir",
                                            "plugin:process|",
                                            "plugin:process|exit|restart"};
  options.granted = unknown;
  auto app = make_app(std::move(options));
  ASSERT_TRUE(app);
  for (const auto& key : unknown) {
    SCOPED_TRACE(key);
    // The second payload carries a url, so if the call fell through to open_url it would launch;
    // launched must stay empty.
    for (const json& payload : {json::object(), json{{"url", "https://quillsum.example/"}}}) {
      const auto answer = app->call(key, payload);
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.err, json("Command " + key + " not found"));
    }
  }
  // Draining the loop would run any queued process end, and the end function fails the test if it
  // is called.
  app->loop.run_pending();
  EXPECT_TRUE(launched->empty());
}

}  // namespace
}  // namespace zenvel
