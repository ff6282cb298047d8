#pragma once

// The built-in "webview" service: queries of the web views, and the hook that
// publishes the backend's WindowRegistry to the other services at set-up.

#include <zenvel/plugin.h>

#include <memory>

#include "backend.h"

namespace zenvel::gtk {

// Register it before every other service so the registry exists for their set-up.
[[nodiscard]] std::unique_ptr<Plugin> make_webview_service(std::shared_ptr<Backend> backend);

}  // namespace zenvel::gtk
