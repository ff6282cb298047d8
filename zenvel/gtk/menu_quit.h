#pragma once

#include <zenvel/app.h>

namespace zenvel::gtk {

// Ends the application from the main loop: every window is closed, so its web
// view goes down in order, and the process then ends with the exit code.
void end_application(AppHandle& app, int code);

}  // namespace zenvel::gtk
