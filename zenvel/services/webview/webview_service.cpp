#include "webview_service.h"

#include <gtk/gtk.h>
#include <zenvel/app.h>

namespace zenvel::gtk {
namespace {

GtkWidget* widget_of(Window& window) {
  return window.web_view().widget();
}

class WebviewService final : public Plugin {
 public:
  explicit WebviewService(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

  [[nodiscard]] std::string_view name() const override { return "webview"; }

  Result<void> setup(AppHandle& app) override {
    app.manage<WindowRegistry>(backend_);
    return {};
  }

  bool handle(Invoke& call) override {
    if (call.command == "get_all_webviews") {
      auto views = nlohmann::json::array();
      for (auto* window : backend_->windows()) {
        views.push_back({{"label", window->web_view().label()}, {"windowLabel", window->label()}});
      }
      call.responder.resolve(views.dump());
      return true;
    }
    if (call.command == "webview_size" || call.command == "webview_position" ||
        call.command == "internal_toggle_devtools") {
      auto* window = target(call);
      if (!window) {
        call.responder.reject(std::string_view("webview not found"));
        return true;
      }
      answer(call, *window);
      return true;
    }
    return false;
  }

 private:
  // The view named by the "label" argument, else the caller's own.
  Window* target(const Invoke& call) const {
    std::string label = call.caller.webview_label;
    if (const auto* args = std::get_if<nlohmann::json>(&call.body); args && args->is_object()) {
      if (auto found = args->find("label"); found != args->end() && found->is_string())
        label = *found;
    }
    for (auto* window : backend_->windows()) {
      if (window->web_view().label() == label)
        return window;
    }
    return nullptr;
  }

  static void answer(Invoke& call, Window& window) {
    auto* widget = widget_of(window);
    const int scale = gtk_widget_get_scale_factor(widget);
    if (call.command == "internal_toggle_devtools") {
      auto* inspector = webkit_web_view_get_inspector(window.web_view().view());
      if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
      call.responder.resolve("null");
      return;
    }
    GtkAllocation allocation{};
    gtk_widget_get_allocation(widget, &allocation);
    // Physical pixels, as the page's dpi helpers expect.
    if (call.command == "webview_size") {
      call.responder.resolve(nlohmann::json{
          {"width", allocation.width * scale},
          {"height", allocation.height *
                         scale}}.dump());
    } else {
      call.responder.resolve(
          nlohmann::json{{"x", allocation.x * scale}, {"y", allocation.y * scale}}.dump());
    }
  }

  std::shared_ptr<Backend> backend_;
};

}  // namespace

std::unique_ptr<Plugin> make_webview_service(std::shared_ptr<Backend> backend) {
  return std::make_unique<WebviewService>(std::move(backend));
}

}  // namespace zenvel::gtk
