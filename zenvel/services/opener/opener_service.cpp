/*
 * Serves the "opener" command open_url and supplies the page script that hands link clicks to it.
 * setup must run first: it reads the scope granted to the service and fails on an invalid one.
 * open_url takes a "url" text without NUL bytes, refuses it unless the scope allows it, and runs
 * the launcher as a task on the app's runtime, which sends the reply when done. plugins::opener
 * wires the service to the GIO default handler.
 */
#include "opener_service.h"

#include <gio/gio.h>
#include <zenvel/app.h>
#include <zenvel/plugins.h>

#include <span>
#include <utility>

#include "opener_page_js.h"
#include "services/command_table.h"
#include "services/service_args.h"
#include "url_scope.h"

namespace zenvel::opener {
namespace {

class OpenerService final : public services::TableService<OpenerService> {
 public:
  explicit OpenerService(Launcher launcher) : launcher_(std::move(launcher)) {}

  [[nodiscard]] std::string_view name() const override { return "opener"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    // The scope is built from what the app granted under this service's name; a scope that cannot
    // be read stops the service from setting up.
    auto scope = UrlScope::from_granted(app.granted_scope(name()));
    if (!scope) {
      return Error{"invalid opener scope: " + scope.error().message};
    }
    scope_ = std::move(scope).value();
    return {};
  }

  static std::span<const services::Command<OpenerService>> commands() {
    static constexpr services::Command<OpenerService> table[] = {
        {"open_url", &OpenerService::open_url},
    };
    return table;
  }

  Result<void> open_url(const Invoke& call, services::Reply& reply) {
    auto address = ZENVEL_TRY(services::text_argument(call, "url"));
    ZENVEL_TRY(services::without_nul(call, "url", address));
    // The scope check comes before any task is spawned, so a refused address never reaches the
    // launcher.
    if (!scope_.allowed(address)) {
      return Error{"Not allowed to open url " + address};
    }
    // The launcher is copied into the task and the reply moved into it; the command returns at
    // once and the answer goes out from the task, its message naming the address on failure.
    app_->runtime().spawn(
        [launcher = launcher_, address = std::move(address), reply = std::move(reply)]() mutable {
          auto launched = launcher(address);
          if (!launched) {
            launched = Error{"failed to open " + address + ": " + launched.error().message};
          }
          reply(launched);
        });
    return {};
  }

  [[nodiscard]] std::optional<std::string> page_script() const override {
    return std::string(page_js);
  }

 private:
  Launcher launcher_;
  AppHandle* app_ = nullptr;
  UrlScope scope_;
};

}  // namespace

// GIO returns true on success; on failure the error may be absent, giving "no handler". The
// message is copied before the GError is freed.
Result<void> launch_with_default_handler(const std::string& url) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error))
    return {};
  std::string message = raw_error ? raw_error->message : "no handler";
  if (raw_error)
    g_error_free(raw_error);
  return Error{std::move(message)};
}

std::unique_ptr<Plugin> make_opener_service(Launcher launcher) {
  return std::make_unique<OpenerService>(std::move(launcher));
}

}  // namespace zenvel::opener

namespace zenvel::plugins {

std::unique_ptr<Plugin> opener() {
  return opener::make_opener_service(opener::launch_with_default_handler);
}

}  // namespace zenvel::plugins
