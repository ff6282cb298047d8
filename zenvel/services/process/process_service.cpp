/*
 * Serves the page's exit and restart commands, and holds the Linux helpers that build and start
 * the restart command line. Both commands reply to the page before the injected Ender runs on the
 * main loop. Restart first starts the new process through the injected Spawner and leaves this one
 * running if that fails. setup must run first, since ending goes through the stored application
 * handle.
 */
#include "process_service.h"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <span>
#include <utility>

#include "services/command_table.h"
#include "services/service_args.h"

namespace zenvel::process {
namespace {

class ProcessService final : public services::TableService<ProcessService> {
 public:
  ProcessService(Spawner spawner, Ender ender)
      : spawner_(std::move(spawner)), ender_(std::move(ender)) {}

  [[nodiscard]] std::string_view name() const override { return "process"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    return {};
  }

  static std::span<const services::Command<ProcessService>> commands() {
    static constexpr services::Command<ProcessService> table[] = {
        {"exit", &ProcessService::exit},
        {"restart", &ProcessService::restart},
    };
    return table;
  }

 private:
  // A missing, null or bytes body keeps code 0; a non-integer such as 1.5 or a value outside int,
  // such as 2147483648, is refused.
  Result<void> exit(const Invoke& call, services::Reply& reply) {
    int code = 0;
    if (const auto* args = std::get_if<nlohmann::json>(&call.body)) {
      if (const auto* value = services::member(*args, "code"); value && !value->is_null()) {
        if (!value->is_number_integer() || value->get<std::int64_t>() < INT_MIN ||
            value->get<std::int64_t>() > INT_MAX) {
          return Error{invalid_argument_text(call.command, "code", "invalid type: expected i32")};
        }
        code = value->get<int>();
      }
    }
    end(reply, code);
    return {};
  }

  Result<void> restart(const Invoke&, services::Reply& reply) {
    auto command = current_restart_command();
    if (!command) {
      return Error{"failed to restart: the program's executable cannot be found"};
    }
    // Returning here skips end, so a failed start leaves this process running and the page gets
    // the reason.
    if (auto started = spawner_(*command); !started) {
      return Error{"failed to restart: " + started.error().message};
    }
    end(reply, 0);
    return {};
  }

  // The page gets its answer first; the end comes from the main loop after it.
  void end(services::Reply& reply, int code) {
    reply(Result<void>{});
    // The task captures copies of the handle and the ender, not this, so it does not reach into
    // the service object.
    app_->runtime().post_main([app = app_, ender = ender_, code] { ender(*app, code); });
  }

  Spawner spawner_;
  Ender ender_;
  AppHandle* app_ = nullptr;
};

}  // namespace

// cmdline holds NUL-terminated arguments: "app\0--x\0" gives ["app", "--x"], and a last piece
// without its NUL is kept. The first argument becomes the link target with " (deleted)" cut, so
// "/opt/app (deleted)" gives "/opt/app". An empty cmdline still yields that one element.
std::vector<std::string> restart_command(std::string_view cmdline, std::string_view exe_link) {
  std::vector<std::string> argv;
  while (!cmdline.empty()) {
    const auto end = cmdline.find('\0');
    argv.emplace_back(cmdline.substr(0, end));
    if (end == std::string_view::npos)
      break;
    cmdline.remove_prefix(end + 1);
  }
  constexpr std::string_view deleted = " (deleted)";
  if (exe_link.size() > deleted.size() &&
      exe_link.substr(exe_link.size() - deleted.size()) == deleted) {
    exe_link.remove_suffix(deleted.size());
  }
  if (argv.empty())
    argv.emplace_back();
  argv.front() = std::string(exe_link);
  return argv;
}

std::optional<std::vector<std::string>> current_restart_command() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // readlink writes no terminating NUL, so the string is cut to the returned length; an unreadable
  // cmdline only leaves the executable alone.
  std::string link(PATH_MAX, '\0');
  const auto length = ::readlink("/proc/self/exe", link.data(), link.size());
  if (length <= 0)
    return std::nullopt;
  link.resize(static_cast<std::size_t>(length));
  return restart_command(cmdline, link);
}

Result<void> spawn_detached(const std::vector<std::string>& argv) {
  // g_spawn_async wants a null-terminated array of char pointers; they point into argv, which must
  // stay alive across the call.
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  GError* raw_error = nullptr;
  // argv[0] is run as it is: no search path, no shell.
  if (g_spawn_async(nullptr, pointers.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                    &raw_error)) {
    return {};
  }
  std::string message = raw_error ? raw_error->message : "cannot start the program";
  if (raw_error)
    g_error_free(raw_error);
  return Error{std::move(message)};
}

std::unique_ptr<Plugin> make_process_service(Spawner spawner, Ender ender) {
  return std::make_unique<ProcessService>(std::move(spawner), std::move(ender));
}

}  // namespace zenvel::process
