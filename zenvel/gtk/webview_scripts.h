#pragma once

// What a web view's page is given before it loads: the scripts injected into
// it and the settings it runs with.

#include <webkit2/webkit2.h>

#include <string>

#include "gobject_ptr.h"

namespace zenvel::gtk {

// Injects source at document start into the top frame.
void add_page_script(WebKitUserContentManager* content, const std::string& source);

// The settings every page of ours runs with.
[[nodiscard]] GObjectPtr<WebKitSettings> page_settings();

}  // namespace zenvel::gtk
