// A host for end-to-end tests and transport benchmarks: the real GTK backend,
// dispatch and access check, with a small test page and a handler that
// records what reached it. Usage: zenvel_test_host [entry-page]

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <zenvel/app.h>
#include <zenvel/assets.h>
#include <zenvel/builtins.h>
#include <zenvel/context.h>
#include <zenvel/plugins.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "allocator_setting.h"
#include "gtk/run_application.h"
#include "gtk/webview.h"
#include "gtk/window.h"
#include "gtk/window_registry.h"
#include "lib.h"
#include "reply_writer.h"
#include "request_reader.h"
// The bench builds an earlier tree's host with this file; that tree has no page reply.
#if __has_include("page_reply_writer.h")
#include "page_reply_writer.h"
#define QUILLSUM_HAS_PAGE_REPLY 1
#endif

namespace zenvel::test_page {
extern const std::string_view index_html;
extern const std::string_view frame_html;
extern const std::string_view bench_html;
extern const std::string_view bench_js;
}  // namespace zenvel::test_page

namespace {

using zenvel::Asset;

class PageAssets final : public zenvel::AssetProvider {
 public:
  [[nodiscard]] std::optional<Asset> find_asset(std::string_view key) const override {
    static const std::map<std::string_view, std::string_view, std::less<>> files{
        {"/index.html", zenvel::test_page::index_html},
        {"/frame.html", zenvel::test_page::frame_html},
        {"/bench.html", zenvel::test_page::bench_html},
        {"/bench.js", zenvel::test_page::bench_js},
    };
    auto found = files.find(key);
    if (found == files.end())
      return extra_asset(key);
    return Asset{std::vector<std::uint8_t>(found->second.begin(), found->second.end()),
                 std::string(zenvel::mime_type_for(key))};
  }
  [[nodiscard]] std::vector<std::string_view> script_hashes(std::string_view) const override {
    return {};
  }

 private:
  // Benchmarks bring pages built from the tree's own sources: a file of the
  // folder ZENVEL_TEST_HOST_ASSETS names, when the key does not climb out of it.
  static std::optional<Asset> extra_asset(std::string_view key) {
    const char* folder = std::getenv("ZENVEL_TEST_HOST_ASSETS");
    if (!folder || key.find("..") != std::string_view::npos)
      return std::nullopt;
    std::ifstream file(std::filesystem::path(folder) / std::filesystem::path(key).relative_path(),
                       std::ios::binary);
    if (!file)
      return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    return Asset{std::move(bytes), std::string(zenvel::mime_type_for(key))};
  }
};

zenvel::AccessAuthority test_authority() {
  zenvel::ResolvedAccessTable table;
  auto main_window = zenvel::WindowLabelPattern::compile("main");
  for (const char* key : {"evaluate_notebook",
                          "echo",
                          "sink",
                          "seen_commands",
                          "bench_shares",
                          "replay",
                          "last_handover",
                          "web_process_memory",
                          "plugin:testhost|report",
                          "plugin:testhost|quit",
                          "plugin:testhost|call_back",
                          "plugin:testhost|answer_later",
                          "plugin:testhost|activate_menu_item",
                          "plugin:testhost|block_worker",
                          "plugin:testhost|clipboard_text",
                          "plugin:menu|new",
                          "plugin:menu|append",
                          "plugin:menu|set_as_app_menu",
                          "plugin:menu|set_as_window_menu",
                          "plugin:menu|items",
                          "plugin:resources|close",
                          "plugin:fs|read_text_file",
                          "plugin:fs|write_text_file",
                          "plugin:webview|get_all_webviews"}) {
    table.allowed_commands[key].push_back(
        zenvel::CommandGrant{{main_window.value()}, {}, zenvel::CallOrigin::local});
  }
  table.global_scopes["fs"].allow = {{{"path", "$HOME"}}, {{"path", "$HOME/**"}}};
  table.has_app_manifest = true;
  return zenvel::AccessAuthority({}, std::move(table));
}

zenvel::ApplicationContext test_context(std::string entry) {
  zenvel::ApplicationConfig config;
  config.product_name = "Quillsum";
  config.version = "0.2.4";
  config.identifier = "marrowfidget.quillsum.zenvel.test";
  zenvel::WindowSettings window;
  window.title = "Quillsum";
  window.url = std::move(entry);
  window.width = 1100;
  window.height = 720;
  window.min_width = 600;
  window.min_height = 400;
  config.windows.push_back(window);
  return zenvel::ApplicationContext{std::move(config), zenvel::PackageDescription{}, std::nullopt,
                                    test_authority(), std::make_unique<PageAssets>()};
}

// The menu item labelled label (mnemonic underscores ignored) anywhere below widget.
GtkMenuItem* find_menu_item(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_MENU_ITEM(widget)) {
    auto* item = GTK_MENU_ITEM(widget);
    std::string text = gtk_menu_item_get_label(item) ? gtk_menu_item_get_label(item) : "";
    std::erase(text, '_');
    if (text == label)
      return item;
    if (auto* submenu = gtk_menu_item_get_submenu(item)) {
      if (auto* found = find_menu_item(submenu, label))
        return found;
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    std::unique_ptr<GList, decltype(&g_list_free)> children(
        gtk_container_get_children(GTK_CONTAINER(widget)), g_list_free);
    for (auto* child = children.get(); child; child = child->next) {
      if (auto* found = find_menu_item(static_cast<GtkWidget*>(child->data), label))
        return found;
    }
  }
  return nullptr;
}

// Prints what the page reports (benchmark figures) and closes the windows on request.
class TestHostService final : public zenvel::Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "testhost"; }
  zenvel::Result<void> setup(zenvel::AppHandle& app) override {
    app_ = &app;
    return {};
  }
  void handle(zenvel::Invoke& call) override {
    if (call.command == "report") {
      if (const auto* args = std::get_if<nlohmann::json>(&call.body);
          args && args->contains("line")) {
        std::printf("%s\n", (*args)["line"].get<std::string>().c_str());
        std::fflush(stdout);
      }
      call.responder.resolve("null");
      return;
    }
    if (call.command == "call_back" || call.command == "answer_later") {
      const auto* args = std::get_if<nlohmann::json>(&call.body);
      if (!args || !args->is_object())
        return call.responder.reject(std::string_view("expected an object"));
      if (call.command == "answer_later") {
        // Answered from a pool thread: the reply must find its way back to the main loop.
        app_->runtime().spawn([responder = std::move(call.responder),
                               value = args->value("value", nlohmann::json())]() mutable {
          responder.resolve(value.dump());
        });
        return;
      }
      auto registry = app_->state<zenvel::gtk::WindowRegistry>();
      auto* window = registry ? registry->window(call.caller.window_label) : nullptr;
      if (!window)
        return call.responder.reject(std::string_view("no window"));
      window->web_view().run_callback(args->value("id", std::uint64_t{0}),
                                      args->value("value", nlohmann::json()).dump());
      call.responder.resolve("null");
      return;
    }
    if (call.command == "block_worker") {
      // A pool task stuck for good in the kernel: opening a FIFO nobody writes to.
      const auto* args = std::get_if<nlohmann::json>(&call.body);
      const auto path =
          args && args->is_object() ? args->value("path", std::string()) : std::string();
      call.responder.resolve("null");
      app_->runtime().spawn([path] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
          ::close(fd);
      });
      return;
    }
    if (call.command == "activate_menu_item") {
      const auto* args = std::get_if<nlohmann::json>(&call.body);
      auto registry = app_->state<zenvel::gtk::WindowRegistry>();
      auto* window = registry ? registry->window(call.caller.window_label) : nullptr;
      const auto label =
          args && args->is_object() ? args->value("label", std::string()) : std::string();
      auto* item =
          window ? find_menu_item(GTK_WIDGET(window->menu_bar_container()), label) : nullptr;
      if (item)
        gtk_menu_item_activate(item);
      call.responder.resolve(item ? "true" : "false");
      return;
    }
    if (call.command == "clipboard_text") {
      // Our own process owns the clipboard after a copy, so this does not wait on anyone.
      std::unique_ptr<gchar, decltype(&g_free)> text(
          gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)), g_free);
      call.responder.resolve(nlohmann::json(text ? text.get() : "").dump());
      return;
    }
    if (call.command == "quit") {
      call.responder.resolve("null");
      if (auto registry = app_->state<zenvel::gtk::WindowRegistry>()) {
        for (auto* window : registry->windows()) window->close();
      }
      return;
    }
    call.responder.reject(
        zenvel::command_not_found_text(zenvel::plugin_command_key(name(), call.command)));
  }

 private:
  zenvel::AppHandle* app_ = nullptr;
};

// Records every command that reached the program's handler, so a test can
// show that a refused call never got there.
struct SeenCommands {
  std::mutex mutex;
  std::vector<std::string> commands;
  // The last echo's arguments and the answer written for them.
  nlohmann::json echo_args;
  std::string echo_text;
  // The reply bench_shares wrote last, which replay answers again, and how
  // long the last replay's answer took to hand over.
  std::string replay_text;
  double handover_ms = 0;
};

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Resident and proportional memory of this process's web process, in bytes.
nlohmann::json web_process_memory() {
  const auto self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state, parent;
    if (!(stat >> pid >> comm >> state >> parent) || parent != self ||
        comm.find("WebKitWebProc") == std::string::npos)
      continue;
    std::ifstream rollup(entry.path() / "smaps_rollup");
    nlohmann::json memory = nlohmann::json::object();
    for (std::string key, value, unit; rollup >> key;) {
      if (key == "Rss:" || key == "Pss:") {
        rollup >> value >> unit;
        memory[key.substr(0, key.size() - 1)] = std::stoull(value) * 1024;
      } else {
        std::getline(rollup, value);
      }
    }
    return memory;
  }
  return nullptr;
}

// Times the engine and the reply writer apart on evaluate_notebook's
// arguments (the page's reply when they ask for it), and keeps the reply for replay.
void bench_shares(SeenCommands& seen, zenvel::Invoke& call) {
  auto decoded = quillsum::decode_evaluate_request(call.body);
  if (!decoded) {
    call.responder.reject(decoded.error());
    return;
  }
  auto& request = *decoded;
  const auto start = std::chrono::steady_clock::now();
  auto evaluation = quillsum::notebook::evaluate_notebook(
      request.document, request.active_line_index, request.result_format);
  const double engine_ms = milliseconds_since(start);
  const auto written = std::chrono::steady_clock::now();
#ifdef QUILLSUM_HAS_PAGE_REPLY
  auto text = request.compact_reply ? quillsum::write_page_reply(std::move(evaluation))
                                    : quillsum::write_notebook_evaluation(std::move(evaluation));
#else
  auto text = quillsum::write_notebook_evaluation(std::move(evaluation));
#endif
  const double write_ms = milliseconds_since(written);
  const auto size = text.size();
  {
    std::scoped_lock lock(seen.mutex);
    seen.replay_text = std::move(text);
  }
  call.responder.resolve(nlohmann::json{
      {"engine_ms", engine_ms},
      {"write_ms", write_ms},
      {"reply_bytes", size}}.dump());
}

bool test_handler(SeenCommands& seen, zenvel::Invoke& call) {
  {
    std::scoped_lock lock(seen.mutex);
    seen.commands.push_back(call.command);
  }
  if (call.command == "echo") {
    if (const auto* args = std::get_if<nlohmann::json>(&call.body)) {
      // The bench repeats the same arguments: answering the text already written
      // measures the transport, not nlohmann's writer (the real reply has its own).
      std::scoped_lock lock(seen.mutex);
      if (*args != seen.echo_args) {
        seen.echo_args = *args;
        seen.echo_text = args->dump();
      }
      call.responder.resolve(seen.echo_text);
    } else {
      call.responder.resolve(std::to_string(std::get<std::vector<std::uint8_t>>(call.body).size()));
    }
    return true;
  }
  if (call.command == "bench_shares") {
    bench_shares(seen, call);
    return true;
  }
  if (call.command == "replay") {
    std::string text;
    {
      std::scoped_lock lock(seen.mutex);
      text = seen.replay_text;
    }
    // Answered on the main thread, so this is the whole hand-over to WebKit.
    const auto start = std::chrono::steady_clock::now();
    call.responder.resolve(std::move(text));
    const double handover_ms = milliseconds_since(start);
    std::scoped_lock lock(seen.mutex);
    seen.handover_ms = handover_ms;
    return true;
  }
  if (call.command == "last_handover") {
    std::scoped_lock lock(seen.mutex);
    call.responder.resolve(nlohmann::json(seen.handover_ms).dump());
    return true;
  }
  if (call.command == "web_process_memory") {
    call.responder.resolve(web_process_memory().dump());
    return true;
  }
  if (call.command == "sink") {
    call.responder.resolve("null");
    return true;
  }
  if (call.command == "seen_commands") {
    std::scoped_lock lock(seen.mutex);
    call.responder.resolve(nlohmann::json(seen.commands).dump());
    return true;
  }
  return quillsum::handle_invoke(call);
}

std::vector<std::unique_ptr<zenvel::Plugin>> host_builtins() {
  std::vector<std::unique_ptr<zenvel::Plugin>> services;
  services.push_back(zenvel::builtins::app());
  services.push_back(zenvel::builtins::menu());
  services.push_back(zenvel::builtins::path());
  services.push_back(zenvel::builtins::resources());
  services.push_back(zenvel::builtins::window());
  return services;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does, so the bench measures the allocator it runs with.
  quillsum::keep_freed_memory_between_calls();
  auto seen = std::make_shared<SeenCommands>();
  zenvel::Builder builder;
  builder.plugin(zenvel::plugins::fs());
  builder.plugin(std::make_unique<TestHostService>());
  builder.invoke_handler([seen](zenvel::Invoke& call) { return test_handler(*seen, call); });
  auto ran = zenvel::gtk::run_application(
      std::move(builder), test_context(argc > 1 ? argv[1] : "index.html"), host_builtins());
  if (!ran) {
    std::fprintf(stderr, "zenvel_test_host: %s\n", ran.error().message.c_str());
    return 101;
  }
  return 0;
}
