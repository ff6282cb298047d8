/*
 * Prints a timestamped start-up step on stderr, but only while ZENVEL_START_TRACE is set.
 */
#include "start_trace.h"

#include <glib.h>

#include <string>

namespace zenvel::gtk {

void trace_start_step(std::string_view step, std::string_view detail) {
  if (!g_getenv("ZENVEL_START_TRACE")) {
    return;
  }
  std::string name(step);
  if (!detail.empty()) {
    name.append(" ").append(detail);
  }
  // Microseconds since the epoch, printed as milliseconds with a three-digit fraction: 1500123 µs
  // prints "1500.123".
  const auto epoch_us = g_get_real_time();
  g_printerr("zenvel-start %s %lld.%03lld\n", name.c_str(), static_cast<long long>(epoch_us / 1000),
             static_cast<long long>(epoch_us % 1000));
}

}  // namespace zenvel::gtk
