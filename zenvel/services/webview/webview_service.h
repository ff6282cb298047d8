#pragma once

// The built-in "webview" service: queries of the web views and the internal
// toggle of the developer tools. What a web view is, is the backend's.

#include <zenvel/app.h>
#include <zenvel/plugin.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel::webview {

struct ViewLabels {
  std::string label;
  std::string window_label;
};

// Where a view sits in its window, in physical pixels.
struct Bounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The backend's web views; used on the main thread.
class Views {
 public:
  virtual ~Views() = default;
  // Every open view, in the order their windows were opened.
  [[nodiscard]] virtual std::vector<ViewLabels> views() const = 0;
  // The bounds of the open view labelled label, or none.
  [[nodiscard]] virtual std::optional<Bounds> bounds(std::string_view label) const = 0;
  // Opens the view's developer tools, or closes them when open; false when no such view is open.
  virtual bool toggle_devtools(std::string_view label) = 0;
};

// Called at the service's set-up, which comes before every other service's.
using ViewsFactory = std::function<std::unique_ptr<Views>(AppHandle& app)>;

std::unique_ptr<Plugin> make_webview_service(ViewsFactory factory);

}  // namespace zenvel::webview
