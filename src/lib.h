#pragma once

#include <zenvel/invoke.h>

namespace quillsum {

// The program's command handler: takes evaluate_notebook, leaves every other
// command to the host.
bool handle_invoke(zenvel::Invoke& call);

// Builds the desktop host, runs its event loop and returns the process's exit code.
int start_desktop_app();

}  // namespace quillsum
