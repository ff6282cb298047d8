/*
 * Answers the page's questions about the running program: its version, product name and identifier
 * from the configuration, and the host's own version. Each command is a row of the table, which
 * TableService searches by name.
 */
#include <zenvel/app.h>
#include <zenvel/builtins.h>

#include <memory>
#include <string_view>

#include "services/command_table.h"

namespace zenvel::builtins {
namespace {

using nlohmann::json;

// The version of this host, which the page may ask besides the program's own.
constexpr std::string_view zenvel_version = "0.1.0";

class AppService final : public services::TableService<AppService> {
 public:
  [[nodiscard]] std::string_view name() const override { return "app"; }

  // Keeps the handle for the handlers, which read the configuration on each call; they must not
  // run before setup.
  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    return {};
  }

  // The page's "name" command answers with product_name.
  static std::span<const services::Command<AppService>> commands() {
    static constexpr services::Command<AppService> table[] = {
        {"version", &AppService::version},
        {"name", &AppService::product_name},
        {"identifier", &AppService::identifier},
        {"zenvel_version", &AppService::host_version},
    };
    return table;
  }

 private:
  Result<json> version(const Invoke&) { return json(app_->config().version); }
  Result<json> product_name(const Invoke&) { return json(app_->config().product_name); }
  Result<json> identifier(const Invoke&) { return json(app_->config().identifier); }
  Result<json> host_version(const Invoke&) { return json(zenvel_version); }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> app() {
  return std::make_unique<AppService>();
}

}  // namespace zenvel::builtins
