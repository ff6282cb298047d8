#include "backend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "data_folder.h"
#include "end_signals.h"
#include "start_trace.h"

namespace zenvel::gtk {
namespace {

bool automation_requested() {
#if defined(QUILLSUM_AUTOMATION) && QUILLSUM_AUTOMATION
  // WebKitWebDriver sets this when it starts the program for a session.
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  return server != nullptr && server[0] != '\0';
#else
  return false;
#endif
}

struct VersionNumbers {
  guint64 major = 0, minor = 0, micro = 0;
};

// "0.2.4" as three numbers; anything unreadable counts as 0.
VersionNumbers version_numbers(const std::string& text) {
  VersionNumbers numbers;
  guint64* parts[] = {&numbers.major, &numbers.minor, &numbers.micro};
  const char* cursor = text.c_str();
  for (auto* part : parts) {
    char* end = nullptr;
    *part = g_ascii_strtoull(cursor, &end, 10);
    if (end == cursor || *end != '.')
      break;
    cursor = end + 1;
  }
  return numbers;
}

// A start from a launcher has no console: why it ends is said in a dialog too, after the
// standard error stream has it, which a start from a terminal reads at once.
void tell_not_started(const std::string& product_name, const std::string& reason) {
  g_printerr("%s cannot start: %s\n", product_name.c_str(), reason.c_str());
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s cannot start",
                                             product_name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), product_name.c_str());
  // Nothing else runs in this process yet, so waiting here holds up nothing.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

Result<std::shared_ptr<Backend>> Backend::create(BackendConfig config, AssetLookup assets,
                                                 PageCallSink calls) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return Error{
        "cannot open a display: the program needs a graphical session (DISPLAY or "
        "WAYLAND_DISPLAY); "
        "on a machine without one, run it under xvfb-run"};
  }
  trace_start_step("gtk_init");
  auto folders = data_folders_for(config.identifier);
  if (!folders)
    return Error{"the identifier \"" + config.identifier + "\" cannot name a data folder"};
  ZENVEL_TRY(create_data_folders(*folders));

  // Long enough for a process that is ending (a restart) to have ended; one
  // that is busy with an evaluation is waited for as long as it runs.
  const char* runtime_folder = std::getenv("XDG_RUNTIME_DIR");
  auto instance = SingleInstance::claim(folders->data, runtime_folder ? runtime_folder : "",
                                        std::chrono::seconds(10));
  if (!instance) {
    tell_not_started(config.product_name, instance.error().message);
    return instance.error();
  }
  trace_start_step("instance claimed");
  auto backend = std::make_shared<Backend>(Key{}, std::move(config), std::move(calls));
  if (!instance.value()) {
    g_printerr("%s is already running with the data folder %s: its window was brought to the front\n",
               backend->config_.product_name.c_str(), folders->data.c_str());
    return backend;
  }
  backend->instance_ = std::move(instance).value();
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
      webkit_website_data_manager_new("base-data-directory", folders->data.c_str(),
                                      "base-cache-directory", folders->cache.c_str(), nullptr));
  backend->context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // One page of our own, never navigated back and forth nor fetched again from a network:
  // the memory caches a browser keeps for other pages would hold nothing of use.
  webkit_web_context_set_cache_model(backend->context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  trace_start_step("web context");
  auto* raw = backend.get();
  register_zenvel_scheme(
      backend->context_.get(), std::move(assets),
      [raw](WebKitWebView* view) { return raw->caller_of(view); }, backend->calls_);

  if (automation_requested()) {
    backend->automation_ = true;
    webkit_web_context_set_automation_allowed(backend->context_.get(), TRUE);
    backend->connections_.emplace_back(backend->context_.get(), "automation-started",
                                       &on_automation_started, raw);
  }
  return backend;
}

Backend::Backend(Key, BackendConfig config, PageCallSink calls)
    : config_(std::move(config)), calls_(std::move(calls)), loop_(g_main_loop_new(nullptr, FALSE)) {
  // Holding the default context marks this thread as the main thread for on_main_thread().
  g_main_context_acquire(g_main_context_default());
}

Backend::~Backend() {
  connections_.clear();
  windows_.clear();
  g_main_context_release(g_main_context_default());
}

void Backend::run() {
  if (handed_over())
    return;
  instance_->on_present([this] {
    const auto open = windows();
    for (auto* window : open) gtk_window_present(window->gtk_window());
    return !open.empty();
  });
  for (const auto& options : config_.windows) open_window(options);
  if (windows().empty())
    return;
  // The end of the desktop session closes the windows as the user would.
  EndSignals end_signals([this] {
    for (auto* window : windows()) window->close_after_farewell();
  });
  g_main_loop_run(loop_.get());
}

void Backend::quit() {
  g_main_loop_quit(loop_.get());
}

Window* Backend::window(std::string_view label) const {
  for (const auto& window : windows_) {
    if (!window->destroyed() && window->label() == label)
      return window.get();
  }
  return nullptr;
}

std::vector<Window*> Backend::windows() const {
  std::vector<Window*> open;
  for (const auto& window : windows_) {
    if (!window->destroyed())
      open.push_back(window.get());
  }
  return open;
}

void Backend::open_window(const WindowSettings& options) {
  if (!options.create || window(options.label))
    return;
  WebViewOptions view_options{options.label, options.label, config_.page_scripts, automation_};
  windows_.push_back(
      std::make_unique<Window>(context_.get(), options, config_.icon, std::move(view_options),
                               calls_, [this](Window& closed) { window_destroyed(closed); }));
  if (automation_) {
    connections_.emplace_back(windows_.back()->web_view().view(), "close", &on_view_close, this);
  }
}

void Backend::window_destroyed(Window&) {
  if (windows().empty())
    quit();
}

std::optional<InvokeCaller> Backend::caller_of(WebKitWebView* view) const {
  for (const auto& window : windows_) {
    if (!window->destroyed() && window->web_view().view() == view)
      return window->web_view().caller();
  }
  return std::nullopt;
}

void Backend::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self_data) {
  auto& self = *static_cast<Backend*>(self_data);
  BoxedPtr<WebKitApplicationInfo, webkit_application_info_unref> info(
      webkit_application_info_new());
  webkit_application_info_set_name(info.get(), self.config_.product_name.c_str());
  auto [major, minor, micro] = version_numbers(self.config_.version);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  self.connections_.emplace_back(session, "create-web-view", &on_automation_create_web_view,
                                 self_data);
}

WebKitWebView* Backend::on_automation_create_web_view(WebKitAutomationSession*,
                                                      gpointer self_data) {
  // The session drives the window that is already open instead of a new one.
  auto open = static_cast<Backend*>(self_data)->windows();
  return open.empty() ? nullptr : open.front()->web_view().view();
}

void Backend::on_view_close(WebKitWebView* view, gpointer self_data) {
  for (auto* window : static_cast<Backend*>(self_data)->windows()) {
    if (window->web_view().view() == view)
      window->close();
  }
}

}  // namespace zenvel::gtk
