#pragma once

// The backend's open windows as services see them. Fetch it at call time with
// app.state<gtk::WindowRegistry>(): it is managed before any service's set-up
// runs. Use it, and the windows it gives, on the main thread only.

#include <string_view>
#include <vector>

namespace zenvel::gtk {

class Window;

class WindowRegistry {
 public:
  virtual ~WindowRegistry() = default;
  // The open window labelled label (its GtkWindow, menu-bar container, web view), or null.
  [[nodiscard]] virtual Window* window(std::string_view label) const = 0;
  // All open windows, in the order they were opened.
  [[nodiscard]] virtual std::vector<Window*> windows() const = 0;
};

}  // namespace zenvel::gtk
