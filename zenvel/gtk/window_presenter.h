#pragma once

// The window service's view of the backend's windows, read from GTK.

#include <zenvel/app.h>

#include <memory>

#include "services/window/window_service.h"

namespace zenvel::gtk {

std::unique_ptr<window::Windows> make_window_presenter(AppHandle& app);

}  // namespace zenvel::gtk
