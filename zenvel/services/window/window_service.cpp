/*
 * Answers the "window" plugin's queries and set_theme from a Windows backend that the factory
 * builds at setup. Most table rows bind one query template to a pointer to a WindowFacts member,
 * so each query is a single row. query reads the optional "label" argument, asks the backend for
 * that window's facts and returns the chosen member as JSON. Every command uses windows_ and
 * relies on setup having succeeded.
 */
#include "window_service.h"

#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "services/command_table.h"
#include "services/service_args.h"

namespace zenvel::window {
namespace {

using nlohmann::json;

// The window service's queries, one table of name and answer; a name the
// table lacks is no command of this service.
class WindowService final : public services::TableService<WindowService> {
 public:
  explicit WindowService(WindowsFactory factory) : factory_(std::move(factory)) {}

  [[nodiscard]] std::string_view name() const override { return "window"; }

  Result<void> setup(AppHandle& app) override {
    // Called once at setup because it needs the app; a null backend fails setup with an error
    // naming the service.
    windows_ = factory_(app);
    if (!windows_) {
      return Error{"the window service has no windows on this system"};
    }
    return {};
  }

  static std::span<const services::Command<WindowService>> commands() {
    static constexpr services::Command<WindowService> table[] = {
        {"get_all_windows", &WindowService::get_all_windows},
        {"title", &WindowService::query<&WindowFacts::title>},
        {"scale_factor", &WindowService::query<&WindowFacts::scale_factor>},
        {"inner_size", &WindowService::query<&WindowFacts::inner_size>},
        {"outer_size", &WindowService::query<&WindowFacts::outer_size>},
        {"inner_position", &WindowService::query<&WindowFacts::inner_position>},
        {"outer_position", &WindowService::query<&WindowFacts::outer_position>},
        {"is_focused", &WindowService::query<&WindowFacts::focused>},
        {"is_maximized", &WindowService::query<&WindowFacts::maximized>},
        {"is_fullscreen", &WindowService::query<&WindowFacts::fullscreen>},
        {"is_visible", &WindowService::query<&WindowFacts::visible>},
        {"is_decorated", &WindowService::query<&WindowFacts::decorated>},
        {"is_resizable", &WindowService::query<&WindowFacts::resizable>},
        {"is_minimized", &WindowService::query<&WindowFacts::minimized>},
        {"theme", &WindowService::query<&WindowFacts::theme>},
        {"set_theme", &WindowService::set_theme},
    };
    return table;
  }

 private:
  // The labels go out as a JSON array in the order the backend returns them.
  Result<json> get_all_windows(const Invoke&) { return json(windows_->labels()); }

  // {"theme": "light" | "dark" | null}; null leaves the scheme to the desktop.
  Result<json> set_theme(const Invoke& call) {
    const auto* args = ZENVEL_TRY(services::json_arguments(call, "theme"));
    // No text gives no theme, which leaves the scheme to the desktop; a text other than "light" or
    // "dark" returns an error below.
    const auto given = ZENVEL_TRY(services::optional_text(call, *args, "theme"));
    std::optional<Theme> theme;
    if (given == "dark") {
      theme = Theme::dark;
    } else if (given == "light") {
      theme = Theme::light;
    } else if (given) {
      return Error{invalid_argument_text(call.command, "theme",
                                          "expected \"light\", \"dark\" or null")};
    }
    // Reached only with a valid choice, so an invalid text never changes the theme.
    windows_->set_theme(theme);
    return json(nullptr);
  }

  // One fact of the window named by the "label" argument, else of the caller's own.
  template <auto fact>
  Result<json> query(const Invoke& call) {
    std::string label = call.caller.window_label;
    // A body that is not JSON keeps the caller's own window; an error from reading "label" is
    // returned as it is rather than falling back.
    if (const auto* args = std::get_if<json>(&call.body)) {
      if (auto given = ZENVEL_TRY(services::optional_text(call, *args, "label"))) {
        label = std::move(*given);
      }
    }
    const auto facts = windows_->facts(label);
    if (!facts) {
      return Error{"window not found"};
    }
    // The member pointer picks one fact; e.g. query<&WindowFacts::title> answers with the window's
    // title, converted to JSON by nlohmann for its type.
    return json((*facts).*fact);
  }

  WindowsFactory factory_;
  std::unique_ptr<Windows> windows_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_service(WindowsFactory factory) {
  return std::make_unique<WindowService>(std::move(factory));
}

}  // namespace zenvel::window
