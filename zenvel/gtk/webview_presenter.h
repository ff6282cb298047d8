#pragma once

// The webview service's view of the backend's web views, read from GTK and WebKit.

#include <memory>

#include "backend.h"
#include "services/webview/webview_service.h"

namespace zenvel::gtk {

std::unique_ptr<webview::Views> make_webview_presenter(std::shared_ptr<Backend> backend);

}  // namespace zenvel::gtk
