#pragma once

// Factories of the host's built-in services that live outside the backend's
// own code. The backend puts them into Backend::builtin_services (together
// with its own, such as "event" and "webview") before building.

#include <zenvel/plugin.h>

#include <memory>

namespace zenvel::builtins {

std::unique_ptr<Plugin> app();        // "app": name, version, identifier, ...
std::unique_ptr<Plugin> menu();       // "menu": native menus held in the resource table
std::unique_ptr<Plugin> resources();  // "resources": close, releasing a resource by id
std::unique_ptr<Plugin> window();     // "window": queries of the window and the internal toggles

}  // namespace zenvel::builtins
