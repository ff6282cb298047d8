/*
 * Serves the updater plugin's "check" and "download_and_install" commands. setup reads the
 * settings, with a test endpoint swapped in, and keeps the app handle, and both commands rely on
 * it having succeeded. "check" either answers at once why there is nothing to check, or fetches
 * manifests on a runtime worker. For a newer version it registers a PendingUpdate resource and
 * sends its id to the page. "download_and_install" looks that resource up by id and, on a worker,
 * downloads the package, verifies its minisign signature and only then installs it over the
 * running executable.
 */
#include "updater_service.h"

#include <zenvel/app.h>
#include <zenvel/plugins.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "minisign.h"
#include "passive_install.h"
#include "services/command_table.h"
#include "services/process/process_service.h"
#include "services/service_args.h"
#include "update_manifest.h"
#include "updater_settings.h"

namespace zenvel::updater {
namespace {

using nlohmann::json;

// An update the check found, held for the page until it installs it.
class PendingUpdate final : public Resource {
 public:
  explicit PendingUpdate(UpdateOffer found) : offer(std::move(found)) {}
  // Const, so the install acts on exactly the offer the check returned.
  const UpdateOffer offer;
};

class UpdaterService final : public services::TableService<UpdaterService> {
 public:
  // An empty platform means the running one, so a test can pose as another platform by setting it.
  explicit UpdaterService(UpdaterEnvironment environment) : environment_(std::move(environment)) {
    if (environment_.platform.empty())
      environment_.platform = current_platform();
  }

  [[nodiscard]] std::string_view name() const override { return "updater"; }

  Result<void> setup(AppHandle& app) override {
    const auto* settings = app.plugin_settings("updater");
    if (!settings)
      return Error{"failed to read the updater's settings: the configuration has none"};
    json effective = *settings;
    // The override replaces the configured list before validation, so it passes the same checks as
    // configured endpoints.
    if (environment_.endpoint) {
      effective["endpoints"] = json::array({*environment_.endpoint});
    }
    settings_ = ZENVEL_TRY(read_updater_settings(effective));
    // app_ is set only after the settings read succeeds; the commands dereference both settings_
    // and app_ and rely on setup having succeeded.
    app_ = &app;
    return {};
  }

  static std::span<const services::Command<UpdaterService>> commands() {
    static constexpr services::Command<UpdaterService> table[] = {
        {"check", &UpdaterService::check},
        {"download_and_install", &UpdaterService::download_and_install},
    };
    return table;
  }

 private:
  Result<void> check(const Invoke&, services::Reply& reply) {
    if (auto why = why_nothing_to_check()) {
      // Answered synchronously without any network access, as {"unavailable": text}.
      reply(json{{"unavailable", std::move(*why)}});
      return {};
    }
    // The reply is moved into the task and sent from the worker when the check ends; the task
    // holds this, so the service must outlive it.
    app_->runtime().spawn([this, reply = std::move(reply)]() mutable { reply(offered_update()); });
    return {};
  }

  // Why this program looks for no update, told to the user who asks for one; none when it does.
  std::optional<std::string> why_nothing_to_check() const {
    const auto& product = app_->config().product_name;
    const auto executable = environment_.executable();
    // The package-manager check comes first, so such a program gives that reason even when it has
    // endpoints.
    if (executable && environment_.packaged(*executable)) {
      return product + " was installed by your system's package manager, which also brings its " +
             "updates. Please update " + product + " through your system's package manager.";
    }
    if (settings_->endpoints.empty()) {
      return "This build of " + product + " has no update server, so there is nothing to check. " +
             "Updates come with a new build or a release of " + product + ".";
    }
    return std::nullopt;
  }

  // The update the endpoints offer as the page reads it, or null when the
  // running version is the newest.
  Result<json> offered_update() {
    // Without a parseable running version nothing can be compared, so the check fails before any
    // fetch.
    const auto running = parse_semantic_version(app_->config().version);
    if (!running) {
      return Error{"the running version `" + app_->config().version +
                   "` is not a semantic version, so no update can be compared with it"};
    }
    // The endpoints are tried in order; the last one's failure is reported.
    Error failure;
    for (const auto& endpoint : settings_->endpoints) {
      auto bytes = fetch_https(
          {endpoint, "the update manifest", environment_.manifest_limits, environment_.ca_bundle});
      if (!bytes) {
        failure = bytes.error();
        continue;
      }
      auto offer = read_update_manifest(*bytes, environment_.platform);
      if (!offer) {
        failure = offer.error();
        continue;
      }
      // A readable manifest whose version is not newer ends the search: null is returned and later
      // endpoints are not asked. E.g. running 1.2.0 against an offered 1.2.0 or 1.2.0-rc.1 gives
      // null.
      if (compare_versions(offer->version, *running) <= 0) {
        return json(nullptr);
      }
      // Only a newer offer needs a package, so here a missing or broken platform entry is a
      // failure and the next endpoint is tried.
      if (!offer->package) {
        failure = offer->package.error();
        continue;
      }
      json update = {{"version", offer->version_text},
                     {"currentVersion", app_->config().version},
                     {"body", offer->notes ? json(*offer->notes) : json(nullptr)},
                     {"date", offer->pub_date ? json(*offer->pub_date) : json(nullptr)}};
      // Only the resource id goes to the page; install later reads offer.package from it, which
      // holds a value because of the check above.
      update["rid"] =
          app_->resources().add(std::make_shared<PendingUpdate>(std::move(offer).value()));
      return update;
    }
    return failure;
  }

  Result<void> download_and_install(const Invoke& call, services::Reply& reply) {
    const json& args = *ZENVEL_TRY(services::json_arguments(call, "rid"));
    const auto* rid = services::member(args, "rid");
    if (!rid) {
      return Error{missing_key_text(call.command, "rid")};
    }
    const auto id = services::unsigned_value(*rid);
    // An id that is not an unsigned number or does not fit in 32 bits is treated like an id with
    // no PendingUpdate behind it.
    auto update = id && *id <= UINT32_MAX
                      ? app_->resources().get<PendingUpdate>(static_cast<ResourceId>(*id))
                      : nullptr;
    if (!update) {
      return Error{"the update to install is not known: check for updates again"};
    }
    // The update is moved into the task, so it stays held for as long as the install runs.
    app_->runtime().spawn([this, update = std::move(update), reply = std::move(reply)]() mutable {
      reply(install(update->offer));
    });
    return {};
  }

  // Nothing is written before the package's signature has been checked.
  Result<void> install(const UpdateOffer& offer) {
    // Locating the executable before the download means a program that cannot find itself fails
    // without fetching the package.
    const auto executable = environment_.executable();
    if (!executable)
      return Error{"the update cannot be installed: the program's own file cannot be found"};
    const auto package =
        ZENVEL_TRY(fetch_https({offer.package->url, "the update package",
                                environment_.package_limits, environment_.ca_bundle}));
    // A bad signature returns here, before anything is written; install_passive only gets bytes
    // that passed verification.
    ZENVEL_TRY(verify_minisign(package, offer.package->signature, settings_->pubkey));
    return install_passive(*executable, package, app_->config().product_name);
  }

  UpdaterEnvironment environment_;
  std::optional<UpdaterSettings> settings_;
  AppHandle* app_ = nullptr;
};

}  // namespace

std::optional<std::filesystem::path> UpdaterEnvironment::running_executable() {
  // The same file a restart starts: the one at the executable's path now.
  auto command = process::current_restart_command();
  // No restart command, or an empty first element, means the path cannot be known.
  if (!command || command->front().empty())
    return std::nullopt;
  return std::filesystem::path(command->front());
}

bool UpdaterEnvironment::installed_by_package_manager(const std::filesystem::path& executable) {
  // Normalised first, so "/usr/local/../bin/app" counts as "/usr/bin/app" and is packaged, while
  // "/usr/local/bin/app" and "/opt/app" are not.
  const auto path = executable.lexically_normal().string();
  return path.starts_with("/usr/") && !path.starts_with("/usr/local/");
}

std::unique_ptr<Plugin> make_updater_service(UpdaterEnvironment environment) {
  return std::make_unique<UpdaterService>(std::move(environment));
}

}  // namespace zenvel::updater

namespace zenvel::plugins {

std::unique_ptr<Plugin> updater() {
  updater::UpdaterEnvironment environment;
#if defined(QUILLSUM_AUTOMATION) && QUILLSUM_AUTOMATION
  // A test build looks for updates where its test says, or nowhere; a released one never asks.
  if (const char* endpoint = std::getenv("ZENVEL_UPDATER_ENDPOINT")) {
    environment.endpoint = endpoint;
  }
#endif
  return updater::make_updater_service(std::move(environment));
}

}  // namespace zenvel::plugins
