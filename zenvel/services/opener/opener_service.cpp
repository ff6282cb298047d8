#include "opener_plugin.h"

#include <gio/gio.h>
#include <zenvel/app.h>
#include <zenvel/plugins.h>

#include <utility>

#include "opener_page_js.h"
#include "plugins/service_args.h"

namespace zenvel::opener {
namespace {

class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(Launcher launcher) : launcher_(std::move(launcher)) {}

  [[nodiscard]] std::string_view name() const override { return "opener"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    auto scope = UrlScope::from_granted(app.granted_scope(name()));
    if (!scope)
      return Error{"invalid opener scope: " + scope.error().message};
    scope_ = std::move(scope).value();
    return {};
  }

  bool handle(Invoke& call) override {
    if (call.command != "open_url")
      return false;
    auto url = plugins::text_argument(call, "url");
    if (!url) {
      plugins::reject(call.responder, url.error().message);
      return true;
    }
    auto& address = url.value();
    if (auto checked = plugins::without_nul(call, "url", address); !checked) {
      plugins::reject(call.responder, checked.error().message);
      return true;
    }
    if (!scope_.allowed(address)) {
      plugins::reject(call.responder, "Not allowed to open url " + address);
      return true;
    }
    app_->runtime().spawn([launcher = launcher_, address = std::move(address),
                           responder = std::move(call.responder)]() mutable {
      if (auto launched = launcher(address); !launched) {
        plugins::reject(responder, "failed to open " + address + ": " + launched.error().message);
      } else {
        responder.resolve("null");
      }
    });
    return true;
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

Result<void> launch_with_default_handler(const std::string& url) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error))
    return {};
  std::string message = raw_error ? raw_error->message : "no handler";
  if (raw_error)
    g_error_free(raw_error);
  return Error{std::move(message)};
}

std::unique_ptr<Plugin> make_opener_plugin(Launcher launcher) {
  return std::make_unique<OpenerPlugin>(std::move(launcher));
}

}  // namespace zenvel::opener

namespace zenvel::plugins {

std::unique_ptr<Plugin> opener() {
  return opener::make_opener_plugin(opener::launch_with_default_handler);
}

}  // namespace zenvel::plugins
