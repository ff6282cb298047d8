#pragma once

// The built-in "window" service: the page's queries of its windows. What a
// window is, and how it is read, is the backend's.

#include <zenvel/app.h>
#include <zenvel/plugin.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel::window {

struct Size {
  int width = 0;
  int height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

// As the page reads them: {"width", "height"} and {"x", "y"}.
inline void to_json(nlohmann::json& out, const Size& size) {
  out = {{"width", size.width}, {"height", size.height}};
}
inline void to_json(nlohmann::json& out, const Position& position) {
  out = {{"x", position.x}, {"y", position.y}};
}

// What the queries read of one window, gathered at once; sizes and positions
// in physical pixels.
struct WindowFacts {
  std::string title;
  int scale_factor = 1;
  Size inner_size;
  Size outer_size;  // with the frame
  Position inner_position;
  Position outer_position;
  bool focused = false;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = false;
  bool decorated = false;
  bool resizable = false;
  bool minimized = false;
  std::string theme;  // "dark" when the toolkit prefers the dark theme, else "light"
};

// A colour scheme for the toolkit's own parts of every window.
enum class Theme { light, dark };

// The backend's open windows; used on the main thread.
class Windows {
 public:
  virtual ~Windows() = default;
  // The labels of the open windows, in the order they were opened.
  [[nodiscard]] virtual std::vector<std::string> labels() const = 0;
  // The facts of the open window labelled label, or none.
  [[nodiscard]] virtual std::optional<WindowFacts> facts(std::string_view label) const = 0;
  // Draws the menus, dialogs and choosers of every window in theme; none
  // follows the desktop's dark style preference, live.
  virtual void set_theme(std::optional<Theme> theme) = 0;
};

using WindowsFactory = std::function<std::unique_ptr<Windows>(AppHandle& app)>;

std::unique_ptr<Plugin> make_window_service(WindowsFactory factory);

}  // namespace zenvel::window
