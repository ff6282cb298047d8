// The web view's end of the script-message transport: each message the page
// posts becomes a call, and its answer goes back as the message's reply.

#include <memory>

#include "late_answer_call.h"
#include "message_reply.h"
#include "transport.h"
#include "webview.h"

namespace zenvel::gtk {

gboolean WebView::on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  // Shared so that finish, and the responder made from it, can answer after this handler has
  // returned; late_answers_ keeps such answers until the page asks for them.
  auto target = std::make_shared<MessageReply>(reply, value, self.late_answers_);
  const MessageHandlerScope in_handler(*target);
  auto finish = [target](std::string text) { target->answer(std::move(text)); };
  if (!jsc_value_is_string(value)) {
    finish(answer_text(InvokeErr{nlohmann::json("invalid call: the message is not a JSON text")}));
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  // The reader gets a way to free the text early; the reset after it then does nothing.
  auto parsed = self.reader_.read(text.get(), [&text] { text.reset(); });
  text.reset();
  if (!parsed) {
    finish(answer_text(InvokeErr{nlohmann::json(parsed.error().message)}));
    return TRUE;
  }
  auto& message = parsed.value();
  // A request for a late answer is served here from late_answers_ and never reaches calls_.
  if (message.command == late_answer_command) {
    finish(take_late_answer(*self.late_answers_, message.body));
    return TRUE;
  }
  auto responder = main_loop_responder(message.command, std::move(finish));
  // The origin is read at the moment of the call, from the page's current address.
  self.calls_(IncomingCall{std::move(message.command), std::move(message.body),
                           self.options_.window_label, self.options_.label, self.current_address()},
              std::move(responder));
  // TRUE tells WebKit that this handler takes the reply, even when it is answered later.
  return TRUE;
}

}  // namespace zenvel::gtk
