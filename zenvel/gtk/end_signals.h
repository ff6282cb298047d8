#pragma once

// The signals that end a desktop session's programs (SIGTERM, SIGHUP), taken on
// the main loop instead of ending the process where it stands.

#include <glib.h>

#include <functional>
#include <vector>

#include "source_id.h"

namespace zenvel::gtk {

// Takes the signals from construction until it goes. Lives on the main thread; not movable:
// its sources point at it.
class EndSignals {
 public:
  // on_end runs on the main loop for each signal that arrives.
  explicit EndSignals(std::function<void()> on_end);
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;
  ~EndSignals();

 private:
  static gboolean on_signal(gpointer self);

  std::function<void()> on_end_;
  std::vector<SourceId> sources_;
};

}  // namespace zenvel::gtk
