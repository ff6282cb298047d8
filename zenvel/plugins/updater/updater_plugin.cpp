#include <zenvel/app.h>
#include <zenvel/plugins.h>

#include <memory>
#include <optional>
#include <utility>

#include "updater_settings.h"

namespace zenvel::updater {
namespace {

// Set up from the configuration's "updater" settings; the check, download and
// install commands come with the updater's network side.
class UpdaterPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "updater"; }

  std::optional<Error> setup(AppHandle& app) override {
    const auto* settings = app.plugin_settings("updater");
    if (!settings)
      return Error{"failed to read the updater's settings: the configuration has none"};
    auto read = read_updater_settings(*settings);
    if (!read)
      return read.error();
    settings_ = std::move(read).value();
    return std::nullopt;
  }

  bool handle(Invoke& call) override {
    (void)call;
    return false;
  }

 private:
  std::optional<UpdaterSettings> settings_;
};

}  // namespace
}  // namespace zenvel::updater

namespace zenvel::plugins {

std::unique_ptr<Plugin> updater() {
  return std::make_unique<zenvel::updater::UpdaterPlugin>();
}

}  // namespace zenvel::plugins
