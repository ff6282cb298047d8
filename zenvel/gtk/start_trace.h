#pragma once

#include <string_view>

namespace zenvel::gtk {

// With ZENVEL_START_TRACE set, writes "zenvel-start <step> <epoch ms>" on the standard error
// stream, so that a benchmark can tell where the start-up goes; without it, does nothing.
void trace_start_step(std::string_view step, std::string_view detail = {});

}  // namespace zenvel::gtk
