#pragma once

// Factories of the host's built-in services, each in zenvel/services/<name>/
// (those with a GTK presenter, menu and window, are made in
// zenvel/gtk/services.cpp). The backend puts them into
// Backend::builtin_services, after its own "webview", before building.

#include <zenvel/plugin.h>

#include <memory>

namespace zenvel::builtins {

std::unique_ptr<Plugin> app();        // "app": name, version, identifier, ...
std::unique_ptr<Plugin> menu();       // "menu": native menus held in the resource table
std::unique_ptr<Plugin> path();       // "path": the standard folders (the home folder)
std::unique_ptr<Plugin> resources();  // "resources": close, releasing a resource by id
std::unique_ptr<Plugin> window();     // "window": queries of the window and the internal toggles

}  // namespace zenvel::builtins
