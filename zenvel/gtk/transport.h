#pragma once

// The page-to-host wire format shared by both transports (script message and
// fetch POST): the call text the page sends (read by call_reader.h) and the
// answer text it gets back.

#include <zenvel/invoke.h>

#include <functional>
#include <string>

#include "call_reader.h"

namespace zenvel::gtk {

// {"ok": <body>} or {"err": <error value>}, the text the page's invoke settles on.
// A body with a few characters past ASCII has them as JSON \u escapes: the
// same value, carried into the page at one byte a character.
[[nodiscard]] std::string answer_text(const InvokeAnswer& answer);

// A responder whose answer text reaches finish on the main loop, whichever thread
// answers. Dropped unanswered, it answers an error naming command, so no page
// call waits forever. finish is called, copied and destroyed on the main thread only.
[[nodiscard]] InvokeResponder main_loop_responder(std::string command,
                                                  std::function<void(std::string)> finish);

}  // namespace zenvel::gtk
