#include "run_application.h"

#include <chrono>

#include "backend.h"
#include "main_loop.h"
#include "services.h"
#include "start_trace.h"

namespace zenvel::gtk {
namespace {

// The backend is made before the application, whose built-in services need it;
// page calls and asset requests reach the application through this link.
struct ApplicationLink {
  Application* app = nullptr;
};

}  // namespace

Result<void> run_application(Builder builder, ApplicationContext context,
                             std::vector<std::unique_ptr<Plugin>> builtins) {
  BackendConfig config{context.config.identifier,   context.config.product_name,
                       context.config.version,      context.config.windows,
                       context.default_window_icon, {}};
  trace_start_step("host start");
  auto link = std::make_shared<ApplicationLink>();
  auto backend = ZENVEL_TRY(Backend::create(
      std::move(config),
      [link](std::string_view key) -> std::optional<Asset> {
        if (!link->app) {
          return std::nullopt;
        }
        return link->app->assets().find_asset(key);
      },
      [link](IncomingCall call, InvokeResponder responder) {
        if (!link->app) {
          return responder.reject(std::string_view("the application is not running"));
        }
        link->app->dispatch(std::move(call), std::move(responder));
      }));
  // The process already running on this data folder has come forward: nothing to run here.
  if (backend->handed_over()) {
    return {};
  }

  trace_start_step("backend");
  zenvel::Backend host{post_to_main_loop, {}};
  host.builtin_services.push_back(make_webview_service(backend));
  for (auto& service : builtins) host.builtin_services.push_back(std::move(service));
  auto app = ZENVEL_TRY(std::move(builder).build(std::move(context), std::move(host)));

  link->app = app.get();
  trace_start_step("services set up");
  backend->set_page_scripts(link->app->page_scripts());
  backend->run();
  link->app = nullptr;
  // The last window is gone: a worker still busy past a moment's grace (a
  // launcher that never returns, say) may still use the application, so it is
  // left to the end of the process, which follows at once, and not destroyed.
  if (!app->runtime().shutdown_within(std::chrono::seconds(1))) {
    (void)app.release();
  }
  return {};
}

}  // namespace zenvel::gtk
