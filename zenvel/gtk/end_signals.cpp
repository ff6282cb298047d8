/*
 * Adds a main-loop source for SIGTERM and for SIGHUP, each of which calls on_end whenever its
 * signal arrives.
 */
#include "end_signals.h"

#include <glib-unix.h>

#include <csignal>

namespace zenvel::gtk {

EndSignals::EndSignals(std::function<void()> on_end) : on_end_(std::move(on_end)) {
  for (int signal : {SIGTERM, SIGHUP}) {
    sources_.emplace_back(g_unix_signal_add(signal, &on_signal, this));
  }
}

EndSignals::~EndSignals() = default;

gboolean EndSignals::on_signal(gpointer self_data) {
  auto& self = *static_cast<EndSignals*>(self_data);
  self.on_end_();
  // Keeping the source means a second signal runs on_end again.
  return G_SOURCE_CONTINUE;
}

}  // namespace zenvel::gtk
