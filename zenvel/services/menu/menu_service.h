#pragma once

// The built-in "menu" service: the page's menu commands over the resource
// table. What is shown, and how, is the presenter's.

#include <zenvel/app.h>
#include <zenvel/plugin.h>
#include <zenvel/result.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menu_model.h"

namespace zenvel::menu {

struct Point {
  double x = 0;  // the page's CSS pixels from the web view's top-left corner
  double y = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the menu in the window; done (on the main thread) once it has closed,
  // after a chosen item's action, or with the failure.
  virtual void popup(std::shared_ptr<Node> menu, const std::string& window_label,
                     std::optional<Point> at, std::function<void(Result<void> shown)> done) = 0;
  // Makes the menu the menu bar of one window, or of every window when none is named.
  virtual Result<void> set_menu_bar(std::shared_ptr<Node> menu,
                                    const std::optional<std::string>& window_label) = 0;
};

using PresenterFactory = std::function<std::unique_ptr<Presenter>(AppHandle& app)>;

std::unique_ptr<Plugin> make_menu_service(PresenterFactory factory);

}  // namespace zenvel::menu
