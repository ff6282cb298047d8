#include "message_reply.h"

#include <utility>

namespace zenvel::gtk {
namespace {

gboolean release_only(gpointer) {
  return G_SOURCE_REMOVE;
}

// GLib calls release as it drops the source, from the main loop's own dispatch:
// no call of WebKit's or ours is in progress then.
void release_from_main_loop(gpointer object, GDestroyNotify release) {
  g_idle_add_full(G_PRIORITY_DEFAULT, release_only, object, release);
}

void unref_reply(gpointer reply) {
  webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(reply));
}

void free_text(gpointer text) {
  std::unique_ptr<std::string>(static_cast<std::string*>(text));
}

}  // namespace

JSCContext* ReplyContext::get() {
  if (!context_) {
    context_ = jsc_context_new();
  }
  return context_;
}

MessageReply::MessageReply(WebKitScriptMessageReply* reply, std::shared_ptr<ReplyContext> context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(std::move(context)) {}

MessageReply::~MessageReply() {
  if (reply_) {
    release_from_main_loop(reply_.release(), unref_reply);
  }
}

void MessageReply::answer(std::string text) {
  if (!reply_) {
    return;
  }
  // From bytes of known length: the C-string form measures the text first and
  // converts it several times slower.
  auto owned = std::make_unique<std::string>(std::move(text));
  const auto* data = owned->data();
  const auto size = owned->size();
  GBytesPtr bytes(g_bytes_new_with_free_func(data, size, free_text, owned.release()));
  auto* value = jsc_value_new_string_from_bytes(context_->get(), bytes.get());
  webkit_script_message_reply_return_value(reply_.get(), value);
  release_from_main_loop(value, g_object_unref);
  release_from_main_loop(reply_.release(), unref_reply);
}

}  // namespace zenvel::gtk
