#pragma once

// The run glue: builds the application over the GTK backend and runs its
// main loop on the calling thread. Builder::run is this with the host's
// built-in services; tests and benchmarks pass their own.

#include <zenvel/app.h>
#include <zenvel/context.h>
#include <zenvel/plugin.h>
#include <zenvel/result.h>

#include <memory>
#include <vector>

namespace zenvel::gtk {

// Comes back when the last window has been closed (success) or with the
// failure that kept the application from running. The "webview" service is
// registered first, then builtins in their order.
Result<void> run_application(Builder builder, ApplicationContext context,
                             std::vector<std::unique_ptr<Plugin>> builtins);

}  // namespace zenvel::gtk
