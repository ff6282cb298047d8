#include "message_reply.h"

#include <memory>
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

MessageReply::MessageReply(WebKitScriptMessageReply* reply, JSCValue* message)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(GObjectPtr<JSCContext>::ref(jsc_value_get_context(message))) {}

MessageReply::~MessageReply() {
  if (reply_) {
    release_from_main_loop(reply_.release(), unref_reply);
  }
  if (context_) {
    // Last, so that the context's own release, not one of ours, is the one that may end it.
    release_from_main_loop(context_.release(), g_object_unref);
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
  auto* value = jsc_value_new_string_from_bytes(context_.get(), bytes.get());
  webkit_script_message_reply_return_value(reply_.get(), value);
  release_from_main_loop(value, g_object_unref);
  release_from_main_loop(reply_.release(), unref_reply);
  // Last, so that the context's own release, not one of ours, is the one that may end it.
  release_from_main_loop(context_.release(), g_object_unref);
}

}  // namespace zenvel::gtk
