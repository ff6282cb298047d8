#pragma once

// The answer to one script message. WebKit makes each message's value in a
// script context it shares and drops on its own schedule (about 10 s after its
// last use); a reference the host keeps past the handler can be the last one,
// and releasing it then ends WebKit's script engine, which WebKit does not
// survive. So nothing script-side is kept past the handler: an answer given
// inside it is a string value in the message's context (alive while WebKit
// holds the message), and a later one goes as the reply's error message, plain
// text that needs no context, which the page's invoke reads as the answer.
//
// The value is made in the message's own context, never in one of the host's:
// a second script engine's strings, freed by WebKit's, make its allocator abort
// once a reply is large.

#include <webkit2/webkit2.h>

#include <string>

#include "gobject_ptr.h"

namespace zenvel::gtk {

// One unanswered script message. Main thread only.
class MessageReply {
 public:
  // Takes a reference to the reply; message, WebKit's, is used only until handler_returned.
  MessageReply(WebKitScriptMessageReply* reply, JSCValue* message);
  MessageReply(const MessageReply&) = delete;
  MessageReply& operator=(const MessageReply&) = delete;
  ~MessageReply() = default;

  // The message's handler has returned: WebKit may drop the message's context from now on.
  void handler_returned() noexcept { context_ = nullptr; }

  // Settles the page's call on text; later calls do nothing.
  void answer(std::string text);

 private:
  BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
  // Not ours: WebKit's message value holds it while the handler runs.
  JSCContext* context_;
};

// Marks the message's handler as returned when it leaves the handler's scope, on every path.
class MessageHandlerScope {
 public:
  explicit MessageHandlerScope(MessageReply& reply) : reply_(reply) {}
  MessageHandlerScope(const MessageHandlerScope&) = delete;
  MessageHandlerScope& operator=(const MessageHandlerScope&) = delete;
  ~MessageHandlerScope() { reply_.handler_returned(); }

 private:
  MessageReply& reply_;
};

}  // namespace zenvel::gtk
