#pragma once

#include <zenvel/app.h>
#include <zenvel/plugin.h>
#include <zenvel/result.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel::process {

// Starts a program with these arguments (argv[0] is its path), no shell; the failure says why it
// did not start.
using Spawner = std::function<Result<void>(const std::vector<std::string>& argv)>;
// Ends the application with the exit code; called on the main thread.
using Ender = std::function<void(AppHandle& app, int code)>;

// The command line that starts this program again: the executable's current
// path (an update may have replaced the file the process was started from,
// so not "/proc/self/exe", which still names the old one) and the process's
// own arguments. `cmdline` is the contents of /proc/self/cmdline, `exe_link`
// the target of the /proc/self/exe link.
std::vector<std::string> restart_command(std::string_view cmdline, std::string_view exe_link);

// restart_command for this process.
std::optional<std::vector<std::string>> current_restart_command();

Result<void> spawn_detached(const std::vector<std::string>& argv);

// The "process" service: exit and restart (start again, then end this process).
std::unique_ptr<Plugin> make_process_service(Spawner spawner, Ender ender);

}  // namespace zenvel::process
