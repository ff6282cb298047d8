#include "updater_plugin.h"

#include <zenvel/app.h>
#include <zenvel/plugins.h>

#include <memory>
#include <optional>
#include <utility>

#include "minisign.h"
#include "passive_install.h"
#include "plugins/process/process_plugin.h"
#include "plugins/service_args.h"
#include "update_manifest.h"
#include "updater_settings.h"

namespace zenvel::updater {
namespace {

using nlohmann::json;

// An update the check found, held for the page until it installs it.
class PendingUpdate final : public Resource {
 public:
  explicit PendingUpdate(UpdateOffer found) : offer(std::move(found)) {}
  const UpdateOffer offer;
};

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterEnvironment environment) : environment_(std::move(environment)) {
    if (environment_.platform.empty())
      environment_.platform = current_platform();
  }

  [[nodiscard]] std::string_view name() const override { return "updater"; }

  Result<void> setup(AppHandle& app) override {
    const auto* settings = app.plugin_settings("updater");
    if (!settings)
      return Error{"failed to read the updater's settings: the configuration has none"};
    auto read = read_updater_settings(*settings);
    if (!read)
      return read.error();
    settings_ = std::move(read).value();
    app_ = &app;
    return {};
  }

  bool handle(Invoke& call) override {
    if (call.command == "check") {
      check(std::move(call.responder));
      return true;
    }
    if (call.command == "download_and_install") {
      download_and_install(call);
      return true;
    }
    return false;
  }

 private:
  void check(InvokeResponder responder) {
    app_->runtime().spawn(
        [this, responder = std::move(responder)]() mutable { answer_check(responder); });
  }

  void answer_check(InvokeResponder& responder) {
    const auto running = parse_semantic_version(app_->config().version);
    if (!running) {
      responder.reject("the running version `" + app_->config().version +
                       "` is not a semantic version, so no update can be compared with it");
      return;
    }
    if (settings_->endpoints.empty()) {
      plugins::reject(responder, "no update address is configured");
      return;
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
      if (compare_versions(offer->version, *running) <= 0) {
        responder.resolve("null");
        return;
      }
      if (!offer->package) {
        failure = offer->package.error();
        continue;
      }
      json update = {{"version", offer->version_text},
                     {"currentVersion", app_->config().version},
                     {"body", offer->notes ? json(*offer->notes) : json(nullptr)},
                     {"date", offer->pub_date ? json(*offer->pub_date) : json(nullptr)}};
      update["rid"] =
          app_->resources().add(std::make_shared<PendingUpdate>(std::move(offer).value()));
      responder.resolve(plugins::reply_text(update));
      return;
    }
    responder.reject(failure.message);
  }

  void download_and_install(Invoke& call) {
    const auto* args = std::get_if<json>(&call.body);
    if (!args) {
      call.responder.reject(bytes_payload_text(call.command, "rid"));
      return;
    }
    const auto* rid = plugins::member(*args, "rid");
    if (!rid) {
      call.responder.reject(missing_key_text(call.command, "rid"));
      return;
    }
    const auto id = plugins::unsigned_value(*rid);
    auto update = id && *id <= UINT32_MAX
                      ? app_->resources().get<PendingUpdate>(static_cast<ResourceId>(*id))
                      : nullptr;
    if (!update) {
      plugins::reject(call.responder,
                      "the update to install is not known: check for updates again");
      return;
    }
    app_->runtime().spawn(
        [this, update = std::move(update), responder = std::move(call.responder)]() mutable {
          if (auto installed = install(update->offer); !installed) {
            responder.reject(installed.error().message);
          } else {
            responder.resolve("null");
          }
        });
  }

  // Nothing is written before the package's signature has been checked.
  Result<void> install(const UpdateOffer& offer) {
    const auto executable = environment_.executable();
    if (!executable)
      return Error{"the update cannot be installed: the program's own file cannot be found"};
    auto package = fetch_https({offer.package->url, "the update package",
                                environment_.package_limits, environment_.ca_bundle});
    if (!package)
      return package.error();
    if (auto verified = verify_minisign(*package, offer.package->signature, settings_->pubkey);
        !verified)
      return verified;
    return install_passive(*executable, *package, app_->config().product_name);
  }

  UpdaterEnvironment environment_;
  std::optional<UpdaterSettings> settings_;
  AppHandle* app_ = nullptr;
};

}  // namespace

std::optional<std::filesystem::path> UpdaterEnvironment::running_executable() {
  // The same file a restart starts: the one at the executable's path now.
  auto command = process::current_restart_command();
  if (!command || command->front().empty())
    return std::nullopt;
  return std::filesystem::path(command->front());
}

std::unique_ptr<Plugin> make_updater_plugin(UpdaterEnvironment environment) {
  return std::make_unique<UpdaterPlugin>(std::move(environment));
}

}  // namespace zenvel::updater

namespace zenvel::plugins {

std::unique_ptr<Plugin> updater() {
  return updater::make_updater_plugin({});
}

}  // namespace zenvel::plugins
