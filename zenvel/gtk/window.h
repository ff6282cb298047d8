#pragma once

// A top-level window: a GtkWindow holding, top to bottom, the menu-bar
// container (empty until a menu is set) and the web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <zenvel/config.h>
#include <zenvel/context.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gobject_ptr.h"
#include "page_call.h"
#include "signal.h"
#include "webview.h"

namespace zenvel::gtk {

class Window {
 public:
  // Builds the window and its web view and loads the start page; shows it when visible.
  // on_destroyed runs once when the toolkit destroys the window (closed by the user or by close()).
  Window(WebKitWebContext* context, const WindowSettings& options, const std::optional<Image>& icon,
         WebViewOptions view_options, PageCallSink calls,
         std::function<void(Window&)> on_destroyed);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] GtkWindow* gtk_window() const;
  // The box above the web view where a menu bar is packed (vertical GtkBox).
  [[nodiscard]] GtkBox* menu_bar_container() const;
  [[nodiscard]] WebView& web_view() const { return *web_view_; }
  [[nodiscard]] bool destroyed() const { return destroyed_; }

  void show();
  // Destroys the window as if the user had closed it.
  void close();
  // Closes once the page has taken every key typed so far and written what it keeps, or
  // sooner when it does not answer: the user's close, the desktop's end of the session, Quit.
  void close_after_farewell();

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);

  std::string label_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<GtkWidget> menu_bar_box_;
  std::unique_ptr<WebView> web_view_;
  std::function<void(Window&)> on_destroyed_;
  SignalConnection destroy_connection_;
  SignalConnection delete_connection_;
  bool destroyed_ = false;
};

}  // namespace zenvel::gtk
