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

// The window service's queries, one table of name and answer; a name the
// table lacks is no command of this service. Sizes and positions in physical pixels.
class WindowService final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "window"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    return {};
  }

  bool handle(Invoke& call) override {
    auto registry = app_->state<gtk::WindowRegistry>();
    if (call.command == "get_all_windows") {
      json labels = json::array();
      if (registry) {
        for (auto* window : registry->windows()) labels.push_back(window->label());
      }
      call.responder.resolve(labels.dump());
      return true;
    }
    const auto* query = find_query(call.command);
    if (!query)
      return false;

    std::string label = call.caller.window_label;
    if (const auto* args = std::get_if<json>(&call.body)) {
      auto given = plugins::optional_text(call, *args, "label");
      if (!given) {
        plugins::reject(call.responder, given.error().message);
        return true;
      }
      if (const auto& text = given.value())
        label = *text;
    }
    auto* window = registry ? registry->window(label) : nullptr;
    if (!window) {
      plugins::reject(call.responder, "window not found");
      return true;
    }
    call.responder.resolve(query->answer(WindowFacts(*window)).dump());
    return true;
  }

 private:
  // What every query reads from the window, gathered once.
  struct WindowFacts {
    explicit WindowFacts(gtk::Window& window)
        : gtk_window(window.gtk_window()),
          widget(GTK_WIDGET(gtk_window)),
          scale(gtk_widget_get_scale_factor(widget)),
          surface(gtk_widget_get_window(widget)),
          state(surface ? gdk_window_get_state(surface) : GdkWindowState{}) {}

    GdkRectangle frame() const {
      GdkRectangle extents{};
      if (surface)
        gdk_window_get_frame_extents(surface, &extents);
      return extents;
    }

    GtkWindow* gtk_window;
    GtkWidget* widget;
    int scale;
    GdkWindow* surface;
    GdkWindowState state;
  };

  struct Query {
    std::string_view name;
    json (*answer)(const WindowFacts&);
  };

  static const Query* find_query(std::string_view command) {
    static const Query queries[] = {
        {"title",
         [](const WindowFacts& w) -> json {
           const char* title = gtk_window_get_title(w.gtk_window);
           return title ? title : "";
         }},
        {"scale_factor", [](const WindowFacts& w) -> json { return w.scale; }},
        {"inner_size",
         [](const WindowFacts& w) -> json {
           int width = 0, height = 0;
           gtk_window_get_size(w.gtk_window, &width, &height);
           return {{"width", width * w.scale}, {"height", height * w.scale}};
         }},
        {"outer_size",
         [](const WindowFacts& w) -> json {
           const auto frame = w.frame();
           return {{"width", frame.width * w.scale}, {"height", frame.height * w.scale}};
         }},
        {"inner_position",
         [](const WindowFacts& w) -> json {
           int x = 0, y = 0;
           if (w.surface)
             gdk_window_get_origin(w.surface, &x, &y);
           return {{"x", x * w.scale}, {"y", y * w.scale}};
         }},
        {"outer_position",
         [](const WindowFacts& w) -> json {
           const auto frame = w.frame();
           return {{"x", frame.x * w.scale}, {"y", frame.y * w.scale}};
         }},
        {"is_focused",
         [](const WindowFacts& w) -> json { return gtk_window_is_active(w.gtk_window) != FALSE; }},
        {"is_maximized",
         [](const WindowFacts& w) -> json {
           return gtk_window_is_maximized(w.gtk_window) != FALSE;
         }},
        {"is_fullscreen",
         [](const WindowFacts& w) -> json { return (w.state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }},
        {"is_visible",
         [](const WindowFacts& w) -> json { return gtk_widget_get_visible(w.widget) != FALSE; }},
        {"is_decorated",
         [](const WindowFacts& w) -> json {
           return gtk_window_get_decorated(w.gtk_window) != FALSE;
         }},
        {"is_resizable",
         [](const WindowFacts& w) -> json {
           return gtk_window_get_resizable(w.gtk_window) != FALSE;
         }},
        {"is_minimized",
         [](const WindowFacts& w) -> json { return (w.state & GDK_WINDOW_STATE_ICONIFIED) != 0; }},
        {"theme",
         [](const WindowFacts& w) -> json {
           gboolean prefer_dark = FALSE;
           g_object_get(gtk_widget_get_settings(w.widget), "gtk-application-prefer-dark-theme",
                        &prefer_dark, nullptr);
           return prefer_dark ? "dark" : "light";
         }},
    };
    for (const auto& query : queries) {
      if (query.name == command)
        return &query;
    }
    return nullptr;
  }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> window() {
  return std::make_unique<WindowService>();
}

}  // namespace zenvel::builtins
