/*
 * Answers the "webview" plugin's commands from a Views backend that the factory builds at setup.
 * Every command uses views_, so all of them rely on setup having succeeded. Size and position
 * share one lookup through bounds_of. Each command picks its view through target, which falls back
 * to the caller's own view, and a view that is not open gives "webview not found".
 */
#include "webview_service.h"

#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "services/command_table.h"

namespace zenvel::webview {
namespace {

using nlohmann::json;

class WebviewService final : public services::TableService<WebviewService> {
 public:
  explicit WebviewService(ViewsFactory factory) : factory_(std::move(factory)) {}

  [[nodiscard]] std::string_view name() const override { return "webview"; }

  Result<void> setup(AppHandle& app) override {
    // The factory is called here rather than in the constructor because it needs the app; a null
    // result fails setup.
    views_ = factory_(app);
    if (!views_) {
      return Error{"the webview service has no web views on this system"};
    }
    return {};
  }

  static std::span<const services::Command<WebviewService>> commands() {
    static constexpr services::Command<WebviewService> table[] = {
        {"get_all_webviews", &WebviewService::get_all_webviews},
        {"webview_size", &WebviewService::webview_size},
        {"webview_position", &WebviewService::webview_position},
        {"internal_toggle_devtools", &WebviewService::internal_toggle_devtools},
    };
    return table;
  }

 private:
  Result<json> get_all_webviews(const Invoke&) {
    auto views = json::array();
    for (const auto& view : views_->views()) {
      // Each view becomes {"label", "windowLabel"} in the order the backend lists them; with no
      // views the answer is an empty array.
      views.push_back({{"label", view.label}, {"windowLabel", view.window_label}});
    }
    return views;
  }

  Result<json> webview_size(const Invoke& call) {
    const auto bounds = ZENVEL_TRY(bounds_of(call));
    return json{{"width", bounds.width}, {"height", bounds.height}};
  }

  Result<json> webview_position(const Invoke& call) {
    const auto bounds = ZENVEL_TRY(bounds_of(call));
    return json{{"x", bounds.x}, {"y", bounds.y}};
  }

  Result<json> internal_toggle_devtools(const Invoke& call) {
    // false from the backend means no such open view and is reported as not found; success answers
    // null.
    if (!views_->toggle_devtools(target(call))) {
      return not_found();
    }
    return json(nullptr);
  }

  Result<Bounds> bounds_of(const Invoke& call) const {
    auto bounds = views_->bounds(target(call));
    if (!bounds) {
      return not_found();
    }
    return *bounds;
  }

  static Error not_found() { return Error{"webview not found"}; }

  // The label of the view named by the "label" argument, else the caller's own.
  static std::string target(const Invoke& call) {
    // A body that is not a JSON object, lacks "label" or has a "label" that is not a text falls
    // back to the caller's view instead of failing.
    if (const auto* args = std::get_if<json>(&call.body); args && args->is_object()) {
      if (auto found = args->find("label"); found != args->end() && found->is_string()) {
        return *found;
      }
    }
    return call.caller.webview_label;
  }

  ViewsFactory factory_;
  std::unique_ptr<Views> views_;
};

}  // namespace

std::unique_ptr<Plugin> make_webview_service(ViewsFactory factory) {
  return std::make_unique<WebviewService>(std::move(factory));
}

}  // namespace zenvel::webview
