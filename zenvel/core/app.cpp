/*
 * Builds the running application and routes page calls to it. Builder gathers plugins and one
 * invoke handler, and build moves them, after the built-in services, into an Application, then
 * sets up each service in turn. dispatch wraps the responder so answers arrive on the main thread
 * and checks the call against the access authority. It then hands a plugin:<service>|<command>
 * call to that service with the prefix removed, and any other call to the handler. The destructor
 * stops the runtime before the services go away.
 */
#include <pwd.h>
#include <unistd.h>
#include <zenvel/app.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zenvel {
namespace {

// Pages loaded from under this prefix count as local; every other URL, an empty one included, is
// remote.
constexpr std::string_view local_prefix = "zenvel://localhost/";
constexpr std::string_view plugin_prefix = "plugin:";

// An InvokeOk answer resolves with its JSON; any other alternative rejects with its error.
void deliver(InvokeResponder& responder, InvokeAnswer answer) {
  std::visit(
      [&](auto&& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, InvokeOk>) {
          responder.resolve(std::move(value.json));
        } else {
          responder.reject(std::move(value.error));
        }
      },
      std::move(answer));
}

}  // namespace

CallOrigin origin_of(std::string_view page_url) {
  return page_url.starts_with(local_prefix) ? CallOrigin::local : CallOrigin::remote;
}

// A non-empty HOME wins; otherwise the password database entry for the real user id is used, with
// a 16 KiB buffer for its strings; when both fail the path is empty.
std::filesystem::path system_home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

AppHandle::AppHandle(ApplicationContext context, std::filesystem::path home_folder,
                     MainLoopPost post, std::size_t pool_workers)
    : context_(std::move(context)),
      home_folder_(std::move(home_folder)),
      runtime_(std::move(post), pool_workers) {}

const GrantedScope& AppHandle::granted_scope(std::string_view service) const {
  // A shared empty scope for services without a global grant, so the returned reference always
  // stays valid.
  static const GrantedScope none;
  const auto& scopes = context_.authority.table().global_scopes;
  auto found = scopes.find(service);
  return found == scopes.end() ? none : found->second;
}

const nlohmann::json* AppHandle::plugin_settings(std::string_view service) const {
  auto found = context_.config.plugins.find(service);
  return found == context_.config.plugins.end() ? nullptr : &found->second;
}

// The default handler takes nothing, so until build installs another, every program command is
// answered as not found.
Application::Application(Passkey, ApplicationContext context, std::filesystem::path home_folder,
                         MainLoopPost post, std::size_t pool_workers)
    : AppHandle(std::move(context), std::move(home_folder), std::move(post), pool_workers),
      handler_([](Invoke&) { return false; }) {}

Application::~Application() {
  // Pool tasks may still use the services: finish them first.
  runtime().shutdown();
  services_.clear();
}

Plugin* Application::find_service(std::string_view name) const {
  auto found =
      std::find_if(services_.begin(), services_.end(),
                   [&](const std::unique_ptr<Plugin>& service) { return service->name() == name; });
  return found == services_.end() ? nullptr : found->get();
}

InvokeResponder Application::answered_on_main(InvokeResponder responder) {
  // Shared so that the wrapper and any task it posts reach the same responder; off the main thread
  // the answer is moved into a posted task.
  auto inner = std::make_shared<InvokeResponder>(std::move(responder));
  Runtime* run_time = &runtime();
  return InvokeResponder([inner, run_time](InvokeAnswer answer) {
    if (run_time->on_main_thread()) {
      deliver(*inner, std::move(answer));
      return;
    }
    run_time->post_main(
        [inner, moved = std::move(answer)]() mutable { deliver(*inner, std::move(moved)); });
  });
}

void Application::dispatch(IncomingCall call, InvokeResponder responder) {
  InvokeResponder answer = answered_on_main(std::move(responder));
  CallSite site{call.command, call.window_label, call.webview_label, origin_of(call.page_url)};
  // Access is checked before routing, so a refused call never reaches a service or the handler.
  if (auto access = authority().check(site); !access) {
    answer.reject(std::string_view(access.error().message));
    return;
  }

  // The command is copied before it moves into the invoke; the copy is used for routing and for
  // the not-found message.
  std::string key = call.command;
  Invoke invoke{std::move(call.command), std::move(call.body), std::move(answer),
                InvokeCaller{std::move(call.window_label), std::move(call.webview_label)}};
  bool taken = false;
  // For plugin:fs|read the service is fs and it sees command read; plugin:fs without a bar picks
  // no service and ends as not found.
  if (std::string_view rest = key; rest.starts_with(plugin_prefix)) {
    rest.remove_prefix(plugin_prefix.size());
    std::size_t bar = rest.find('|');
    std::string_view service_name = rest.substr(0, bar);
    Plugin* service = bar == std::string_view::npos ? nullptr : find_service(service_name);
    if (bar != std::string_view::npos && service == nullptr) {
      invoke.responder.reject(
          std::string_view("plugin " + std::string(service_name) + " not found"));
      return;
    }
    if (service != nullptr) {
      invoke.command = std::string(rest.substr(bar + 1));
      // The service answers by itself, so the not-found fallback below is skipped.
      return service->handle(invoke);
    }
  } else {
    taken = handler_(invoke);
  }
  // A handler that returns false after answering is left alone.
  if (!taken && !invoke.responder.answered())
    invoke.responder.reject(std::string_view(command_not_found_text(key)));
}

std::vector<std::string_view> Application::service_names() const {
  std::vector<std::string_view> names;
  for (const auto& service : services_) names.push_back(service->name());
  return names;
}

// Only services that offer a script contribute, in registration order.
std::vector<std::string> Application::page_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& service : services_) {
    if (auto script = service->page_script())
      scripts.push_back(std::move(*script));
  }
  return scripts;
}

Builder::Builder() : handler_([](Invoke&) { return false; }) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> service) {
  std::string_view name = service->name();
  // A later plugin of the same name replaces the earlier one and moves to the end.
  std::erase_if(plugins_,
                [&](const std::unique_ptr<Plugin>& existing) { return existing->name() == name; });
  plugins_.push_back(std::move(service));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

std::vector<std::string_view> Builder::plugin_names() const {
  std::vector<std::string_view> names;
  for (const auto& service : plugins_) names.push_back(service->name());
  return names;
}

Result<std::unique_ptr<Application>> Builder::build(ApplicationContext context,
                                                    Backend backend) && {
  auto app = std::make_unique<Application>(Application::Passkey{}, std::move(context),
                                           std::move(backend.home_folder),
                                           std::move(backend.post_to_main), backend.pool_workers);
  app->handler_ = std::move(handler_);
  // Built-in services come first, so a plugin sharing a built-in's name is an error rather than a
  // replacement.
  for (auto* list : {&backend.builtin_services, &plugins_}) {
    for (auto& service : *list) {
      if (app->find_service(service->name()) != nullptr) {
        return Error{"a service named " + std::string(service->name()) + " is already registered"};
      }
      app->services_.push_back(std::move(service));
    }
  }
  plugins_.clear();
  // Every service is registered before any setup runs; the first failed setup returns its error,
  // and the partly built application is destroyed.
  for (const auto& service : app->services_) {
    if (auto set_up = service->setup(*app); !set_up) {
      return Error{"failed to set up plugin " + std::string(service->name()) + ": " +
                   set_up.error().message};
    }
  }
  return app;
}

}  // namespace zenvel
