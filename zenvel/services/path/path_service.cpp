#include <zenvel/app.h>
#include <zenvel/builtins.h>

#include <memory>
#include <string>

#include "services/command_table.h"
#include "services/service_args.h"

namespace zenvel::builtins {
namespace {

using nlohmann::json;

// The standard folders the page may ask for by name. Only the home folder is
// known: it is where the page's file access reaches.
class PathService final : public services::TableService<PathService> {
 public:
  [[nodiscard]] std::string_view name() const override { return "path"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    return {};
  }

  static std::span<const services::Command<PathService>> commands() {
    static constexpr services::Command<PathService> table[] = {
        {"resolve_directory", &PathService::resolve_directory},
    };
    return table;
  }

 private:
  Result<json> resolve_directory(const Invoke& call) {
    auto directory = ZENVEL_TRY(services::text_argument(call, "directory"));
    if (directory == "home") {
      return json(app_->home_folder().string());
    }
    return Error{"unknown directory: " + directory};
  }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> path() {
  return std::make_unique<PathService>();
}

}  // namespace zenvel::builtins
