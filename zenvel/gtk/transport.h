#pragma once

// The page-to-host wire format shared by both transports (script message and
// fetch POST): the call text the page sends and the answer text it gets back.

#include <zenvel/invoke.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace zenvel::gtk {

struct CallMessage {
  std::string command;
  InvokeBody body;
};

// Reads {"cmd": <key>, "payload": <args>} or {"cmd": <key>, "bytes": <base64>};
// an error text for anything else.
[[nodiscard]] std::variant<CallMessage, std::string> parse_call_message(std::string_view text);

// parse_call_message for one transport: keeps its buffers from call to call, so
// that a large call does not map fresh memory (which costs more than reading it).
class CallReader {
 public:
  CallReader();
  CallReader(const CallReader&) = delete;
  CallReader& operator=(const CallReader&) = delete;
  ~CallReader();

  // release, when given, is called as soon as text is no longer needed, before
  // the payload's values are built, so they can reuse its memory.
  [[nodiscard]] std::variant<CallMessage, std::string> read(
      std::string_view text, const std::function<void()>& release = {});

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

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
