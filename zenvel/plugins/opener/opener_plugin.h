#pragma once

#include <zenvel/plugin.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zenvel::opener {

// Hands an address to the desktop's handler; the failure's text, or none.
using Launcher = std::function<std::optional<std::string>(const std::string& url)>;

// The desktop's default handler for the address's scheme, through GIO; never a shell.
std::optional<std::string> launch_with_default_handler(const std::string& url);

// The "opener" service: open_url, after the address passed the opener scope.
std::unique_ptr<Plugin> make_opener_plugin(Launcher launcher);

}  // namespace zenvel::opener
