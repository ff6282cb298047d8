#pragma once

// A service the host routes "plugin:<name>|<command>" calls to. The host's
// built-in services and the program's plug-in services share this interface.

#include <zenvel/invoke.h>
#include <zenvel/result.h>

#include <optional>
#include <string>
#include <string_view>

namespace zenvel {

class AppHandle;

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The service's name, e.g. "fs"; also the middle of its command keys.
  [[nodiscard]] virtual std::string_view name() const = 0;

  // Called once on the main thread, in registration order, built-in services
  // first. The handle outlives the service, so the service may keep it.
  // An error stops the application from being built.
  virtual Result<void> setup(AppHandle& app) {
    (void)app;
    return {};
  }

  // Called on the main thread with call.command set to the part after
  // "plugin:<name>|" and the access check passed. Answers call.responder
  // exactly once, now or later, from any thread (it may move the responder
  // out); a command it does not have with "Command <key> not found".
  // The host's services answer from a table (zenvel/services/command_table.h).
  virtual void handle(Invoke& call) = 0;

  // Script text injected into every page at document start, after the
  // host's own script, in registration order.
  [[nodiscard]] virtual std::optional<std::string> page_script() const { return std::nullopt; }
};

}  // namespace zenvel
