#pragma once

#include <zenvel/app.h>
#include <zenvel/assets.h>
#include <zenvel/context.h>
#include <zenvel/runtime.h>

#include <functional>

namespace quillsum {

// What the start-up hands to the outside world; tests replace single parts.
struct StartupSeams {
  // Starts the context thread (the real one: zenvel::spawn_thread).
  zenvel::SpawnThread spawn_thread;
  // Runs on the context thread (the real one: generated_context_new).
  std::function<zenvel::ApplicationContext(zenvel::EmbeddedAssetTable)> build_context;
  // Builds and runs the application; comes back only with a failure
  // (the real one: zenvel::Builder::run).
  std::function<zenvel::Error(zenvel::Builder, zenvel::ApplicationContext)> run_application;
};

[[nodiscard]] StartupSeams real_startup_seams();

// The start-up with the given seams; start_desktop_app() uses the real ones.
int start_desktop_app(const StartupSeams& seams);

}  // namespace quillsum
