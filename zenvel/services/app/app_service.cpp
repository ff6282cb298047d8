#include <zenvel/app.h>
#include <zenvel/builtins.h>

#include <memory>
#include <string_view>

#include "plugins/service_args.h"

namespace zenvel::builtins {
namespace {

// The version of this host, which the page may ask besides the program's own.
constexpr std::string_view kZenvelVersion = "0.1.0";

class AppService final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "app"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    return {};
  }

  bool handle(Invoke& call) override {
    const auto& config = app_->config();
    std::string_view answer;
    if (call.command == "version") {
      answer = config.version;
    } else if (call.command == "name") {
      answer = config.product_name;
    } else if (call.command == "identifier") {
      answer = config.identifier;
    } else if (call.command == "zenvel_version") {
      answer = kZenvelVersion;
    } else {
      return false;
    }
    call.responder.resolve(plugins::reply_text(nlohmann::json(answer)));
    return true;
  }

 private:
  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> app() {
  return std::make_unique<AppService>();
}

}  // namespace zenvel::builtins
