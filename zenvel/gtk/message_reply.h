#pragma once

// The answer to one script message. WebKit makes each message's value in a
// script context it shares and drops on its own schedule (about 10 s after its
// last use); a reference the host keeps past the handler can be the last one,
// and releasing it then ends WebKit's script engine, which WebKit does not
// survive. So nothing script-side is kept past the handler: an answer given
// inside it is a string value in the message's context (alive while WebKit
// holds the message). One given later is kept as text, and the reply carries
// only its number as an error message (plain text that needs no context); the
// page's invoke then takes the text with a message of its own, answered inside
// that handler. A large answer so goes the way of one given in the handler,
// which is WebKit's fastest: an error message is measured and converted anew,
// and kept on both sides for longer.
//
// The value is made in the message's own context, never in one of the host's:
// a second script engine's strings, freed by WebKit's, make its allocator abort
// once a reply is large.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gobject_ptr.h"

namespace zenvel::gtk {

// The command key of the page's message that takes a late answer, {"id": <number>}; the
// host answers it itself, and no command of the program's or a service's has such a key.
inline constexpr std::string_view late_answer_command = "zenvel:late_answer";

// The text of the error message that tells the page a late answer is kept under id.
[[nodiscard]] std::string late_answer_notice(std::uint64_t id);

// Answers given after their message's handler returned, each kept until the page takes it.
// Main thread only.
class LateAnswers {
 public:
  [[nodiscard]] std::uint64_t keep(std::string text);
  // The answer kept under id, given up by the store; none when there is none (taken already).
  [[nodiscard]] std::optional<std::string> take(std::uint64_t id);
  // A new page has none of the old one's calls waiting.
  void forget_all() noexcept { texts_.clear(); }

 private:
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, std::string> texts_;
};

// One unanswered script message. Main thread only.
class MessageReply {
 public:
  // Takes a reference to the reply; message, WebKit's, is used only until handler_returned.
  // A late answer is kept in late.
  MessageReply(WebKitScriptMessageReply* reply, JSCValue* message,
               std::shared_ptr<LateAnswers> late);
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
  std::shared_ptr<LateAnswers> late_;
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
