/*
 * Settles one page script message: while its handler runs the answer becomes a string value in the
 * message's own context, and afterwards the text is parked in LateAnswers and only its number goes
 * back, as an error message.
 */
#include "message_reply.h"

#include <utility>

namespace zenvel::gtk {
namespace {

void free_text(gpointer text) {
  // Called when the GBytes is freed: it takes back the std::string released into it in answer and
  // deletes it.
  std::unique_ptr<std::string>(static_cast<std::string*>(text));
}

}  // namespace

std::string late_answer_notice(std::uint64_t id) {
  return "{\"late\":" + std::to_string(id) + "}";
}

std::uint64_t LateAnswers::keep(std::string text) {
  // Numbers start at 1 and only grow, and forget_all leaves the counter as it is, so a number is
  // not handed out twice.
  const auto id = next_id_++;
  texts_.emplace(id, std::move(text));
  return id;
}

std::optional<std::string> LateAnswers::take(std::uint64_t id) {
  auto found = texts_.find(id);
  if (found == texts_.end()) {
    return std::nullopt;
  }
  auto text = std::move(found->second);
  texts_.erase(found);
  return text;
}

MessageReply::MessageReply(WebKitScriptMessageReply* reply, JSCValue* message,
                           std::shared_ptr<LateAnswers> late)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(jsc_value_get_context(message)),
      late_(std::move(late)) {}

void MessageReply::answer(std::string text) {
  if (!reply_) {
    return;
  }
  // Moving the reply out leaves reply_ empty, so any later answer returns at the check above.
  auto reply = std::move(reply_);
  if (!context_) {
    // The first late answer is kept under 1, and the page receives {"late":1}.
    const auto notice = late_answer_notice(late_->keep(std::move(text)));
    webkit_script_message_reply_return_error_message(reply.get(), notice.c_str());
    return;
  }
  // From bytes of known length: the C-string form measures the text first and
  // converts it several times slower.
  auto owned = std::make_unique<std::string>(std::move(text));
  const auto* data = owned->data();
  const auto size = owned->size();
  GBytesPtr bytes(g_bytes_new_with_free_func(data, size, free_text, owned.release()));
  // Released here, inside the handler: WebKit's message value still holds the context.
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(context_, bytes.get()));
  webkit_script_message_reply_return_value(reply.get(), value.get());
}

}  // namespace zenvel::gtk
