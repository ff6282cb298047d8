#pragma once

// The answer to one script message. WebKit makes each message's value in a
// script context it shares and drops on its own schedule (10 s after its last
// use); a reference held past the handler can be the last one, and its release
// then tears WebKit's script engine down inside our call. So the answer's value
// is made in a context the host owns, and every WebKit object the host holds is
// released from the main loop's idle, outside WebKit's and our own calls.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "gobject_ptr.h"

namespace zenvel::gtk {

// The host's own script context for reply values, shared by a view and its
// unanswered replies. Main thread only.
class ReplyContext {
 public:
  ReplyContext() = default;
  ReplyContext(const ReplyContext&) = delete;
  ReplyContext& operator=(const ReplyContext&) = delete;
  // The context itself is kept to the process's end: WebKit keeps strings it
  // interned while the context was current, and destroying the context's engine
  // leaves them dangling (WebKit then crashes at its next such string).
  ~ReplyContext() = default;

  // The context, made on first use: a context made before WebKit has set its
  // script engine up leaves the web views unable to load anything.
  [[nodiscard]] JSCContext* get();

 private:
  JSCContext* context_ = nullptr;
};

// One unanswered script message: WebKit's reply and the context its value is made in.
// Main thread only.
class MessageReply {
 public:
  MessageReply(WebKitScriptMessageReply* reply, std::shared_ptr<ReplyContext> context);
  MessageReply(const MessageReply&) = delete;
  MessageReply& operator=(const MessageReply&) = delete;
  // The reply goes on the main loop's idle, answered or not.
  ~MessageReply();

  // Settles the page's call on text; later calls do nothing.
  void answer(std::string text);

 private:
  BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
  std::shared_ptr<ReplyContext> context_;
};

}  // namespace zenvel::gtk
