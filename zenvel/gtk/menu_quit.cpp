#include "menu_quit.h"

#include <cstdio>
#include <cstdlib>

#include "window.h"
#include "window_registry.h"

namespace zenvel::gtk {

void end_application(AppHandle& app, int code) {
  if (auto registry = app.state<WindowRegistry>()) {
    for (auto* window : registry->windows()) window->close();
  }
  std::fflush(nullptr);
  // Not exit(): the worker threads and the toolkit's own are still running,
  // and tearing down static state under them is not safe.
  std::_Exit(code);
}

void quit_application(AppHandle& app) {
  if (auto registry = app.state<WindowRegistry>()) {
    for (auto* window : registry->windows()) window->close_after_farewell();
  }
}

}  // namespace zenvel::gtk
