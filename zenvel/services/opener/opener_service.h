#pragma once

#include <zenvel/plugin.h>
#include <zenvel/result.h>

#include <functional>
#include <memory>
#include <string>

namespace zenvel::opener {

// Hands an address to the desktop's handler; the failure says why it was not opened.
using Launcher = std::function<Result<void>(const std::string& url)>;

// The desktop's default handler for the address's scheme, through GIO; never a shell.
Result<void> launch_with_default_handler(const std::string& url);

// The "opener" service: open_url, after the address passed the opener scope.
std::unique_ptr<Plugin> make_opener_service(Launcher launcher);

}  // namespace zenvel::opener
