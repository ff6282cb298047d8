#pragma once

// The GTK backend of the host: toolkit start, the web context with its data
// folders and the "zenvel" scheme, the windows, and the main loop that runs
// until the last window is closed.

#include <webkit2/webkit2.h>
#include <zenvel/result.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gobject_ptr.h"
#include "page_call.h"
#include "scheme.h"
#include "single_instance.h"
#include "window.h"
#include "window_registry.h"

namespace zenvel::gtk {

struct BackendConfig {
  std::string identifier;    // names the data and cache folders
  std::string product_name;  // reported to a WebDriver session
  std::string version;
  std::vector<WindowSettings> windows;  // created by run(), in this order
  std::optional<Image> icon;            // every window's icon
  std::vector<std::string> page_scripts;
};

class Backend final : public WindowRegistry {
 public:
  // Starts the toolkit on the calling thread, which becomes the main thread.
  // Fails when there is no display or the data folders cannot be made. When
  // another process already runs on the same data folder, it is asked to bring
  // its window to the front and this backend is handed_over(): it runs nothing.
  static Result<std::shared_ptr<Backend>> create(BackendConfig config, AssetLookup assets,
                                                 PageCallSink calls);

  struct Key {
    explicit Key() = default;
  };
  Backend(Key, BackendConfig config, PageCallSink calls);
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  ~Backend() override;

  // The services' page scripts, for the windows run() opens.
  void set_page_scripts(std::vector<std::string> scripts) {
    config_.page_scripts = std::move(scripts);
  }

  // Opens the configured windows (those with "create" set) and runs the main loop until the last
  // one is destroyed or quit() is called.
  void run();
  void quit();

  // Open windows only; nothing for a label that is not open.
  [[nodiscard]] Window* window(std::string_view label) const override;
  [[nodiscard]] std::vector<Window*> windows() const override;
  [[nodiscard]] WebKitWebContext* context() const { return context_.get(); }
  [[nodiscard]] bool handed_over() const { return !instance_; }
  // True when a WebDriver session may drive this process (automation builds only).
  [[nodiscard]] bool automation() const { return automation_; }

 private:
  void open_window(const WindowSettings& options);
  void window_destroyed(Window& window);
  [[nodiscard]] std::optional<InvokeCaller> caller_of(WebKitWebView* view) const;

  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession* session,
                                                      gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);

  BackendConfig config_;
  PageCallSink calls_;
  // Held for the process's lifetime; none when another process was asked to come forward.
  std::unique_ptr<SingleInstance> instance_;
  GObjectPtr<WebKitWebContext> context_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<SignalConnection> connections_;
  GMainLoopPtr loop_;
  bool automation_ = false;
};

}  // namespace zenvel::gtk
