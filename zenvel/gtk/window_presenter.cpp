/*
 * Exposes the backend's open windows to the window service through the window::Windows interface,
 * reading every property straight from GTK. GtkWindows looks the WindowRegistry up in the app's
 * shared state on each call instead of keeping it, so labels and facts match the windows open at
 * that moment. facts_of takes one snapshot of a window and scales GTK's logical sizes and
 * positions to physical pixels. Like the registry, it is for the main thread only.
 */
#include "window_presenter.h"

#include <gtk/gtk.h>

#include "toolkit_theme.h"
#include "window.h"
#include "window_registry.h"

namespace zenvel::gtk {
namespace {

window::WindowFacts facts_of(Window& window) {
  GtkWindow* gtk_window = window.gtk_window();
  GtkWidget* widget = GTK_WIDGET(gtk_window);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkWindow* surface = gtk_widget_get_window(widget);
  // An unrealized window has no GdkWindow, so its state has no flags set and fullscreen and
  // minimized read false.
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState{};

  window::WindowFacts facts;
  const char* title = gtk_window_get_title(gtk_window);
  facts.title = title ? title : "";
  facts.scale_factor = scale;
  int width = 0, height = 0;
  gtk_window_get_size(gtk_window, &width, &height);
  // Logical to physical pixels: a window of 800×600 at scale 2 reports 1600×1200.
  facts.inner_size = {width * scale, height * scale};
  GdkRectangle frame{};
  int x = 0, y = 0;
  // Without a surface, the frame and origin stay zero, so the outer size and both positions report
  // 0.
  if (surface) {
    gdk_window_get_frame_extents(surface, &frame);
    gdk_window_get_origin(surface, &x, &y);
  }
  facts.outer_size = {frame.width * scale, frame.height * scale};
  facts.inner_position = {x * scale, y * scale};
  facts.outer_position = {frame.x * scale, frame.y * scale};
  facts.focused = gtk_window_is_active(gtk_window) != FALSE;
  facts.maximized = gtk_window_is_maximized(gtk_window) != FALSE;
  facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  facts.visible = gtk_widget_get_visible(widget) != FALSE;
  facts.decorated = gtk_window_get_decorated(gtk_window) != FALSE;
  facts.resizable = gtk_window_get_resizable(gtk_window) != FALSE;
  facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  gboolean prefer_dark = FALSE;
  g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme", &prefer_dark,
               nullptr);
  // The settings' dark-theme preference, not a per-window theme.
  facts.theme = prefer_dark ? "dark" : "light";
  return facts;
}

class GtkWindows final : public window::Windows {
 public:
  explicit GtkWindows(AppHandle& app) : app_(app) {}

  [[nodiscard]] std::vector<std::string> labels() const override {
    std::vector<std::string> labels;
    // With no registry managed, the list is empty rather than an error.
    if (auto registry = app_.state<WindowRegistry>()) {
      for (auto* open : registry->windows()) {
        labels.push_back(open->label());
      }
    }
    return labels;
  }

  [[nodiscard]] std::optional<window::WindowFacts> facts(std::string_view label) const override {
    auto registry = app_.state<WindowRegistry>();
    auto* found = registry ? registry->window(label) : nullptr;
    if (!found) {
      return std::nullopt;
    }
    return facts_of(*found);
  }

  void set_theme(std::optional<window::Theme> theme) override { theme_.choose(theme); }

 private:
  AppHandle& app_;
  ToolkitTheme theme_;
};

}  // namespace

std::unique_ptr<window::Windows> make_window_presenter(AppHandle& app) {
  return std::make_unique<GtkWindows>(app);
}

}  // namespace zenvel::gtk
