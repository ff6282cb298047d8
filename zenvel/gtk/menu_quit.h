#pragma once

#include <zenvel/app.h>

namespace zenvel::gtk {

// Ends the application from the main loop: every window is closed, so its web
// view goes down in order, and the process then ends with the exit code.
void end_application(AppHandle& app, int code);

// Quit as the user asks for it: every window goes as when the user closes it, its page
// taking the keys typed so far first, and the application ends with the last one.
void quit_application(AppHandle& app);

}  // namespace zenvel::gtk
