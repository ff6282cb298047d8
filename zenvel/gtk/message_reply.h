#pragma once

// The answer to one script message. WebKit makes each message's value in a
// script context it shares and drops on its own schedule (10 s after its last
// use), so a reference the host holds until a late answer can be the last one.
// Its release then tears WebKit's script engine down; done inside our call (a
// dialog's response answering the page) that runs WebKit's teardown under our
// frames. So every WebKit object an answer holds is released from the main
// loop's idle, by GLib itself, outside WebKit's and our own calls, as WebKit's
// own timer releases the context.
//
// The answer's value is made in the message's own context: a context of the
// host's making is a second script engine whose strings WebKit's engine then
// frees, which its allocator refuses ("pas panic") once a reply is large.

#include <webkit2/webkit2.h>

#include <string>

#include "gobject_ptr.h"

namespace zenvel::gtk {

// One unanswered script message: WebKit's reply and the context its value is made in.
// Main thread only.
class MessageReply {
 public:
  // Takes a reference to the reply and to the message value's context.
  MessageReply(WebKitScriptMessageReply* reply, JSCValue* message);
  MessageReply(const MessageReply&) = delete;
  MessageReply& operator=(const MessageReply&) = delete;
  // What is still held goes on the main loop's idle, answered or not.
  ~MessageReply();

  // Settles the page's call on text; later calls do nothing.
  void answer(std::string text);

 private:
  BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
  GObjectPtr<JSCContext> context_;
};

}  // namespace zenvel::gtk
