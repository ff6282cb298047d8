#include <zenvel/app.h>
#include <zenvel/builtins.h>

#include <memory>
#include <string>

#include "plugins/service_args.h"

namespace zenvel::builtins {
namespace {

class ResourcesService final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "resources"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    return {};
  }

  bool handle(Invoke& call) override {
    if (call.command != "close")
      return false;
    const auto* args = std::get_if<nlohmann::json>(&call.body);
    if (!args) {
      plugins::reject(call.responder, bytes_payload_text(call.command, "rid"));
      return true;
    }
    const auto* rid = plugins::member(*args, "rid");
    if (!rid) {
      plugins::reject(call.responder, missing_key_text(call.command, "rid"));
      return true;
    }
    const auto number = plugins::unsigned_value(*rid);
    if (!number || *number > UINT32_MAX) {
      plugins::reject(
          call.responder,
          invalid_argument_text(call.command, "rid", "invalid type: expected a resource id"));
      return true;
    }
    const auto id = static_cast<ResourceId>(*number);
    if (!app_->resources().close(id)) {
      plugins::reject(call.responder, "no resource with id " + std::to_string(id));
      return true;
    }
    call.responder.resolve("null");
    return true;
  }

 private:
  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> resources() {
  return std::make_unique<ResourcesService>();
}

}  // namespace zenvel::builtins
