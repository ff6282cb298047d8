#include "main_loop.h"

#include <glib.h>

#include <memory>

namespace zenvel::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) {
  std::unique_ptr<Task>(static_cast<Task*>(data));
}

}  // namespace

void post_to_main_loop(std::function<void()> task) {
  auto owned = std::make_unique<Task>(std::move(task));
  // The idle source owns the task from here; drop_task frees it after it ran.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, owned.release(), drop_task);
}

bool on_main_thread() {
  return g_main_context_is_owner(g_main_context_default()) != FALSE;
}

}  // namespace zenvel::gtk
