/*
 * Serves the "window" service's commands. get_all_windows lists the labels of the open windows,
 * and each of fourteen query commands reads one property of a single window from GTK. handle
 * fetches the WindowRegistry from the app's shared state on every call, so setup must run before
 * handle. A query targets the caller's own window unless a label argument names another one. Any
 * other command makes handle return false without answering.
 */
#include <gtk/gtk.h>
#include <zenvel/app.h>
#include <zenvel/builtins.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "plugins/service_args.h"
#include "window.h"
#include "window_registry.h"

namespace zenvel::builtins {
namespace {

using nlohmann::json;

// The window service's queries; sizes and positions in physical pixels.
class WindowService final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "window"; }

  std::optional<Error> setup(AppHandle& app) override {
    // Only the handle is stored: if handle ran before setup, app_ would still be null.
    app_ = &app;
    return std::nullopt;
  }

  bool handle(Invoke& call) override {
    auto registry = app_->state<gtk::WindowRegistry>();
    if (call.command == "get_all_windows") {
      json labels = json::array();
      // With no registry, the answer is "[]".
      if (registry) {
        for (auto* window : registry->windows()) labels.push_back(window->label());
      }
      call.responder.resolve(labels.dump());
      return true;
    }
    if (!is_query(call.command))
      return false;

    // A bytes payload skips argument reading and keeps the caller's label.
    std::string label = call.caller.window_label;
    if (const auto* args = std::get_if<json>(&call.body)) {
      auto given = plugins::optional_text(call, *args, "label");
      // A bad label argument rejects the call instead of falling back to the caller's window.
      if (auto* error = std::get_if<plugins::ArgumentError>(&given)) {
        plugins::reject(call.responder, error->text);
        return true;
      }
      if (const auto& text = std::get<0>(given))
        label = *text;
    }
    auto* window = registry ? registry->window(label) : nullptr;
    if (!window) {
      plugins::reject(call.responder, "window not found");
      return true;
    }
    call.responder.resolve(query(call.command, *window).dump());
    return true;
  }

 private:
  // This list must match the branches of query(), which answers "theme" for any name it does not
  // match.
  static bool is_query(std::string_view command) {
    static constexpr std::string_view kQueries[] = {
        "title",          "scale_factor", "inner_size",   "outer_size",    "inner_position",
        "outer_position", "is_focused",   "is_maximized", "is_fullscreen", "is_visible",
        "is_decorated",   "is_resizable", "is_minimized", "theme"};
    for (auto query : kQueries) {
      if (query == command)
        return true;
    }
    return false;
  }

  static json query(std::string_view command, gtk::Window& window) {
    GtkWindow* gtk_window = window.gtk_window();
    GtkWidget* widget = GTK_WIDGET(gtk_window);
    const int scale = gtk_widget_get_scale_factor(widget);
    GdkWindow* surface = gtk_widget_get_window(widget);
    // With no surface, the state has no flags set, so is_fullscreen and is_minimized answer false.
    const auto state = surface ? gdk_window_get_state(surface) : GdkWindowState{};
    if (command == "title") {
      const char* title = gtk_window_get_title(gtk_window);
      return title ? title : "";
    }
    if (command == "scale_factor")
      return scale;
    if (command == "inner_size") {
      int width = 0, height = 0;
      gtk_window_get_size(gtk_window, &width, &height);
      // For example, 400×300 logical at scale 2 answers {"width":800,"height":600}.
      return {{"width", width * scale}, {"height", height * scale}};
    }
    // Both outer commands read the frame extents, and answer zeros when there is no surface.
    if (command == "outer_size" || command == "outer_position") {
      GdkRectangle frame{};
      if (surface)
        gdk_window_get_frame_extents(surface, &frame);
      if (command == "outer_size")
        return {{"width", frame.width * scale}, {"height", frame.height * scale}};
      return {{"x", frame.x * scale}, {"y", frame.y * scale}};
    }
    if (command == "inner_position") {
      int x = 0, y = 0;
      if (surface)
        gdk_window_get_origin(surface, &x, &y);
      return {{"x", x * scale}, {"y", y * scale}};
    }
    if (command == "is_focused")
      return gtk_window_is_active(gtk_window) != FALSE;
    if (command == "is_maximized")
      return gtk_window_is_maximized(gtk_window) != FALSE;
    if (command == "is_fullscreen")
      return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (command == "is_minimized")
      return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (command == "is_visible")
      return gtk_widget_get_visible(widget) != FALSE;
    if (command == "is_decorated")
      return gtk_window_get_decorated(gtk_window) != FALSE;
    if (command == "is_resizable")
      return gtk_window_get_resizable(gtk_window) != FALSE;
    // theme
    gboolean prefer_dark = FALSE;
    // Only "theme" reaches here. The answer is "dark" when the widget settings prefer a dark
    // theme, otherwise "light".
    g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme", &prefer_dark,
                 nullptr);
    return prefer_dark ? "dark" : "light";
  }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> window() {
  return std::make_unique<WindowService>();
}

}  // namespace zenvel::builtins
