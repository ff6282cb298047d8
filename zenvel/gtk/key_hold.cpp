#include "key_hold.h"

namespace zenvel::gtk {
namespace {

// Focus moves to the editing element with focusin; a page that got it before the window
// had the keyboard shows it again with the window's focus event.
constexpr std::string_view welcome_script = R"js((function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zenvelKeys;
  if (!handler) return;
  function takesTyping(element) {
    return !!element && (element.isContentEditable || element.tagName === 'INPUT' || element.tagName === 'TEXTAREA');
  }
  function check() {
    if (!takesTyping(document.activeElement)) return;
    window.removeEventListener('focusin', check, true);
    window.removeEventListener('focus', check, true);
    handler.postMessage('');
  }
  window.addEventListener('focusin', check, true);
  window.addEventListener('focus', check, true);
})();)js";

}  // namespace

std::string_view keys_welcome_script() {
  return welcome_script;
}

KeyHold::KeyHold(GtkWidget* widget)
    : widget_(widget),
      press_(widget, "key-press-event", &on_key, this),
      release_(widget, "key-release-event", &on_key, this) {}

KeyHold::~KeyHold() = default;

void KeyHold::release() {
  timer_.reset();
  if (!holding_) {
    return;
  }
  holding_ = false;
  press_.disconnect();
  release_.disconnect();
  // Moved out first, so that nothing a replayed key sets off sees the list change.
  auto held = std::move(held_);
  held_.clear();
  for (const auto& event : held) {
    gtk_widget_event(widget_, event.get());
  }
}

void KeyHold::release_after(std::chrono::milliseconds wait) {
  if (!holding_ || timer_) {
    return;
  }
  timer_.reset(g_timeout_add(static_cast<guint>(wait.count()), &on_wait_over, this));
}

gboolean KeyHold::on_key(GtkWidget*, GdkEvent* event, gpointer self_data) {
  auto& self = *static_cast<KeyHold*>(self_data);
  if (!self.holding_) {
    return FALSE;
  }
  self.held_.emplace_back(gdk_event_copy(event));
  return TRUE;
}

gboolean KeyHold::on_wait_over(gpointer self_data) {
  auto& self = *static_cast<KeyHold*>(self_data);
  self.timer_.forget();
  self.release();
  return G_SOURCE_REMOVE;
}

}  // namespace zenvel::gtk
