/*
 * Serves the page's resources close command. It reads a required "rid" argument and closes that
 * entry in the application's resource table, through the handle stored at setup.
 */
#include <zenvel/app.h>
#include <zenvel/builtins.h>

#include <memory>
#include <string>

#include "services/command_table.h"
#include "services/service_args.h"

namespace zenvel::builtins {
namespace {

using nlohmann::json;

class ResourcesService final : public services::TableService<ResourcesService> {
 public:
  [[nodiscard]] std::string_view name() const override { return "resources"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    return {};
  }

  static std::span<const services::Command<ResourcesService>> commands() {
    static constexpr services::Command<ResourcesService> table[] = {
        {"close", &ResourcesService::close},
    };
    return table;
  }

 private:
  // A bytes payload, a missing rid, or one that is negative or above 32 bits fails before the
  // table is touched; an id the table does not close gives an error naming it, and success replies
  // null.
  Result<json> close(const Invoke& call) {
    const json& args = *ZENVEL_TRY(services::json_arguments(call, "rid"));
    const auto id = ZENVEL_TRY(services::resource_id(call, args));
    if (!app_->resources().close(id)) {
      return Error{"no resource with id " + std::to_string(id)};
    }
    return json(nullptr);
  }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> resources() {
  return std::make_unique<ResourcesService>();
}

}  // namespace zenvel::builtins
