#pragma once

// The application builder and the application: plug-in list, command
// handler, access check and routing of every call. GTK-free; the windowing
// backend (zenvel/gtk) defines Builder::run and calls Application::dispatch.

#include <zenvel/context.h>
#include <zenvel/invoke.h>
#include <zenvel/plugin.h>
#include <zenvel/resources.h>
#include <zenvel/result.h>
#include <zenvel/runtime.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace zenvel {

// One call as the transport received it.
struct IncomingCall {
  std::string command;  // the full key: "evaluate_notebook", "plugin:fs|read_text_file"
  InvokeBody body;      // the parsed "payload", or the decoded "bytes"
  std::string window_label;
  std::string webview_label;
  std::string page_url;  // the calling web view's current address; decides the origin
};

// The origin of a page address: local exactly for "zenvel://localhost/...".
[[nodiscard]] CallOrigin origin_of(std::string_view page_url);

// The calling user's home folder: $HOME from the environment, else the
// password database; empty when neither names one.
[[nodiscard]] std::filesystem::path system_home_folder();

// What the windowing backend supplies when it builds the application.
struct Backend {
  MainLoopPost post_to_main;
  // Registered and set up before the program's plug-ins, in this order.
  std::vector<std::unique_ptr<Plugin>> builtin_services;
  std::filesystem::path home_folder = system_home_folder();
  std::size_t pool_workers = 4;
};

// What services see of the application: the context with the scopes granted
// to them, the resource table, the run time and shared host state.
class AppHandle {
 public:
  AppHandle(const AppHandle&) = delete;
  AppHandle& operator=(const AppHandle&) = delete;
  virtual ~AppHandle() = default;

  [[nodiscard]] const ApplicationContext& context() const { return context_; }
  [[nodiscard]] const ApplicationConfig& config() const { return context_.config; }
  // The configuration's settings for one service, or null.
  [[nodiscard]] const nlohmann::json* plugin_settings(std::string_view service) const;
  [[nodiscard]] const AssetProvider& assets() const { return *context_.assets; }
  [[nodiscard]] const AccessAuthority& authority() const { return context_.authority; }

  // The access table's global scope of one service, as granted; empty when
  // there is none. A service builds what it applies from it in its set-up.
  [[nodiscard]] const GrantedScope& granted_scope(std::string_view service) const;
  // The user's home folder, from the backend.
  [[nodiscard]] const std::filesystem::path& home_folder() const { return home_folder_; }

  [[nodiscard]] ResourceTable& resources() { return resources_; }
  [[nodiscard]] Runtime& runtime() { return runtime_; }

  // Host state shared between the backend and services, one object per type
  // (e.g. the backend's window registry). Thread-safe.
  template <class T>
  void manage(std::shared_ptr<T> object) {
    std::scoped_lock lock(state_mutex_);
    state_[std::type_index(typeid(T))] = std::move(object);
  }
  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    std::scoped_lock lock(state_mutex_);
    auto found = state_.find(std::type_index(typeid(T)));
    return found == state_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

 protected:
  AppHandle(ApplicationContext context, std::filesystem::path home_folder, MainLoopPost post,
            std::size_t pool_workers);

 private:
  ApplicationContext context_;
  std::filesystem::path home_folder_;
  ResourceTable resources_;
  Runtime runtime_;
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

class Application final : public AppHandle {
  // Only the builder makes applications.
  class Passkey {
    friend class Builder;
    Passkey() = default;
  };

 public:
  Application(Passkey key, ApplicationContext context, std::filesystem::path home_folder,
              MainLoopPost post, std::size_t pool_workers);
  ~Application() override;

  // On the main thread. Checks access first (a refusal names the command),
  // then routes "plugin:<name>|<cmd>" to the service <name> and every other
  // key to the program's handler; a call nobody takes is answered
  // "Command <key> not found". The responder may be answered from any
  // thread: answers off the main thread are posted to the main loop.
  void dispatch(IncomingCall call, InvokeResponder responder);

  // Built-in services, then the program's plug-ins, in registration order.
  [[nodiscard]] std::vector<std::string_view> service_names() const;
  // The services' page scripts, in registration order.
  [[nodiscard]] std::vector<std::string> page_scripts() const;

 private:
  friend class Builder;
  [[nodiscard]] Plugin* find_service(std::string_view name) const;
  InvokeResponder answered_on_main(InvokeResponder responder);

  InvokeHandler handler_;
  std::vector<std::unique_ptr<Plugin>> services_;
};

class Builder {
 public:
  // The host's defaults: no plug-in, and a command handler that takes no command.
  Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();

  // Removes a plug-in of the same name, then appends this one.
  Builder& plugin(std::unique_ptr<Plugin> service);
  // Replaces the command handler for keys that do not start with "plugin:".
  Builder& invoke_handler(InvokeHandler handler);

  [[nodiscard]] std::vector<std::string_view> plugin_names() const;

  // Registers the backend's built-in services and then the plug-ins, sets
  // each up in that order and returns the application; the first set-up
  // failure (or a plug-in named like a built-in service) is the error.
  Result<std::unique_ptr<Application>> build(ApplicationContext context, Backend backend) &&;

  // Defined by the windowing backend: creates the event loop on the calling
  // (main) thread, builds the application and runs until the host ends the
  // process. Comes back only with the failure.
  Error run(ApplicationContext context) &&;

 private:
  InvokeHandler handler_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace zenvel
