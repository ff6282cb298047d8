#include "message_reply.h"

#include <memory>
#include <utility>

namespace zenvel::gtk {
namespace {

void free_text(gpointer text) {
  std::unique_ptr<std::string>(static_cast<std::string*>(text));
}

}  // namespace

MessageReply::MessageReply(WebKitScriptMessageReply* reply, JSCValue* message)
    : reply_(webkit_script_message_reply_ref(reply)), context_(jsc_value_get_context(message)) {}

void MessageReply::answer(std::string text) {
  if (!reply_) {
    return;
  }
  auto reply = std::move(reply_);
  if (!context_) {
    // The answer text is JSON, which never holds a NUL byte, so WebKit reads all of it.
    webkit_script_message_reply_return_error_message(reply.get(), text.c_str());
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
