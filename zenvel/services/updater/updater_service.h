#pragma once

#include <zenvel/plugin.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "https_fetch.h"

namespace zenvel::updater {

// What the updater service needs beyond its settings; the defaults are the
// program's, tests give their own folder, certificates and bounds.
struct UpdaterEnvironment {
  // The running program's executable file, or none when it cannot be found.
  std::function<std::optional<std::filesystem::path>()> executable = running_executable;
  // Certificates to trust instead of the system's store; only tests set it.
  std::optional<std::string> ca_bundle;
  FetchLimits manifest_limits{1024 * 1024, std::chrono::seconds(30), std::chrono::seconds(15)};
  FetchLimits package_limits{512 * 1024 * 1024, std::chrono::minutes(15), std::chrono::seconds(15)};
  std::string platform;  // empty: the running platform
  // The update manifest's address in place of the configured ones; empty for none.
  std::optional<std::string> endpoint;
  // Whether the program at this path came from the system's package manager, which then
  // brings its updates.
  std::function<bool(const std::filesystem::path&)> packaged = installed_by_package_manager;

  static std::optional<std::filesystem::path> running_executable();
  // The system's own programs live under /usr; /usr/local is the administrator's own.
  static bool installed_by_package_manager(const std::filesystem::path& executable);
};

// The "updater" service: "check" and "download_and_install", run on the
// host's worker pool; set up from the configuration's "updater" settings.
// A program that has nothing to check (a build without an update server, a
// program the package manager installed) answers "check" at once with
// {"unavailable": <why, for the user>} and never goes to the network.
std::unique_ptr<Plugin> make_updater_service(UpdaterEnvironment environment);

}  // namespace zenvel::updater
