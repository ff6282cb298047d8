/*
 * Assembles the desktop host. It registers five plugins and the invoke handler on a builder,
 * builds the application context on a spawned thread with its own 8 MiB stack, and then gives the
 * builder and context to the run step. The three outside steps come through StartupSeams, so a
 * caller can replace how threads are spawned, how the context is built and how the app runs;
 * start_desktop_app() without arguments uses the real ones.
 */
#include "lib.h"

#include <zenvel/plugins.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "generated_context.h"
#include "startup.h"

namespace quillsum {
namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

}  // namespace

StartupSeams real_startup_seams() {
  return StartupSeams{
      zenvel::spawn_thread,
      [](zenvel::EmbeddedAssetTable assets) { return generated_context_new(std::move(assets)); },
      [](zenvel::Builder builder, zenvel::ApplicationContext context) {
        return std::move(builder).run(std::move(context));
      },
  };
}

int start_desktop_app(const StartupSeams& seams) {
  zenvel::Builder builder;
  builder.plugin(zenvel::plugins::fs())
      .plugin(zenvel::plugins::dialog())
      .plugin(zenvel::plugins::opener())
      .plugin(zenvel::plugins::process())
      .plugin(zenvel::plugins::updater());
  builder.invoke_handler(handle_invoke);

  // Building the context needs more stack than the main thread has.
  std::optional<zenvel::ApplicationContext> context;
  // The lambda fills context by reference, and the thread is joined before context is read, so the
  // optional is either filled or empty by the time it is checked.
  auto thread = seams.spawn_thread("generated zenvel context creation", context_stack_bytes,
                                   [&context, &seams, assets = generated_asset_table()]() mutable {
                                     context.emplace(seams.build_context(std::move(assets)));
                                   });
  if (!thread)
    zenvel::fatal("unable to create thread with 8MiB stack: " + thread.error().message);
  // A failed join and a lambda that never emplaced the context end the same way: the app is not
  // run and 101 is returned.
  if (!thread->join() || !context) {
    std::fputs("the generated Zenvel `Context` panicked during creation\n", stderr);
    return 101;
  }

  // run_application hands back only an error, and fatal is called on it, so no exit code is
  // returned on this path.
  zenvel::Error error = seams.run_application(std::move(builder), std::move(*context));
  zenvel::fatal("error while running zenvel application: " + error.message);
}

int start_desktop_app() {
  return start_desktop_app(real_startup_seams());
}

}  // namespace quillsum
