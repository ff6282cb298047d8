#pragma once

// The GTK backend's side of the services that show or read something of it:
// each service gets its GTK presenter here, so the services never include
// the backend. Also defines the factories of zenvel/builtins.h and
// zenvel/plugins.h that need a presenter.

#include <zenvel/plugin.h>

#include <memory>

#include "backend.h"

namespace zenvel::gtk {

// The "webview" service over the backend's views. Register it before every
// other service: its set-up publishes the backend's WindowRegistry to theirs.
[[nodiscard]] std::unique_ptr<Plugin> make_webview_service(std::shared_ptr<Backend> backend);

}  // namespace zenvel::gtk
