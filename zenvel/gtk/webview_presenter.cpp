/*
 * Adapts the backend's windows to the webview service's Views interface. Each query walks
 * backend_->windows() again and keeps no list of its own, so windows added or closed since the
 * last call are seen. Views are named by their web view's label, and sizes are given in device
 * pixels.
 */
#include "webview_presenter.h"

#include <gtk/gtk.h>

namespace zenvel::gtk {
namespace {

class GtkViews final : public webview::Views {
 public:
  explicit GtkViews(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

  [[nodiscard]] std::vector<webview::ViewLabels> views() const override {
    std::vector<webview::ViewLabels> views;
    for (auto* window : backend_->windows()) {
      // Each entry pairs the view's own label with the label of the window that holds it.
      views.push_back({window->web_view().label(), window->label()});
    }
    return views;
  }

  [[nodiscard]] std::optional<webview::Bounds> bounds(std::string_view label) const override {
    auto* window = find(label);
    if (!window) {
      return std::nullopt;
    }
    auto* widget = window->web_view().widget();
    // The allocation is in logical pixels, so all four values are scaled: at scale 2, a width of
    // 400 becomes 800.
    const int scale = gtk_widget_get_scale_factor(widget);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(widget, &allocation);
    return webview::Bounds{allocation.x * scale, allocation.y * scale, allocation.width * scale,
                           allocation.height * scale};
  }

  bool toggle_devtools(std::string_view label) override {
    auto* window = find(label);
    if (!window) {
      return false;
    }
    auto* inspector = webkit_web_view_get_inspector(window->web_view().view());
    // The inspector has a web view only while it is open, so repeated calls alternate between
    // showing and closing it.
    if (webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return true;
  }

 private:
  // Matches on the web view's label, not the window's, and returns the first match in windows()
  // order.
  [[nodiscard]] Window* find(std::string_view label) const {
    for (auto* window : backend_->windows()) {
      if (window->web_view().label() == label) {
        return window;
      }
    }
    return nullptr;
  }

  std::shared_ptr<Backend> backend_;
};

}  // namespace

std::unique_ptr<webview::Views> make_webview_presenter(std::shared_ptr<Backend> backend) {
  return std::make_unique<GtkViews>(std::move(backend));
}

}  // namespace zenvel::gtk
