#pragma once

// Hand-back to the main thread: work finished elsewhere is continued on the
// GLib main loop, the only thread that may touch GTK, WebKit or JSC objects.

#include <functional>

namespace zenvel::gtk {

// Queues task to run on the default main context, never inside this call;
// callable from any thread. A task still queued when the process ends is dropped.
void post_to_main_loop(std::function<void()> task);

// True on the thread that runs the default main context (the process's main thread).
[[nodiscard]] bool on_main_thread();

}  // namespace zenvel::gtk
