#include "page_farewell.h"

#include <utility>

#include "gobject_ptr.h"

namespace zenvel::gtk {
namespace {

// The web view hands its page one key at a time and a script at once, so a script alone
// could overtake keys still queued for the page. The host therefore tells the page, then
// sends a key no keyboard has behind every real one: when the page sees it, it has seen
// them all. Only a key the web view itself delivered counts, never one a page script made.
// The page answers twice: at once when told, which shows it alive, and when it has them all.
constexpr std::string_view script = R"js((function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zenvelFarewell;
  if (!handler) return;
  var told = false;
  Object.defineProperty(window, '__zenvelFarewell', {
    value: function () {
      told = true;
      handler.postMessage('');
    },
  });
  window.addEventListener('keydown', function (event) {
    if (!told || !event.isTrusted || event.key !== 'Unidentified') return;
    told = false;
    event.preventDefault();
    event.stopImmediatePropagation();
    window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
    handler.postMessage('');
  }, true);
})();)js";

constexpr std::string_view tell_script = "window.__zenvelFarewell && window.__zenvelFarewell();";

// The key behind the last real one: no keyval, no key code, no text.
void send_last_key(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) {
    return;
  }
  BoxedPtr<GdkEvent, gdk_event_free> event(gdk_event_new(GDK_KEY_PRESS));
  event->key.window = static_cast<GdkWindow*>(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = GDK_KEY_VoidSymbol;
  event->key.string = g_strdup("");
  auto* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  if (seat != nullptr) {
    gdk_event_set_device(event.get(), gdk_seat_get_keyboard(seat));
  }
  gtk_widget_event(widget, event.get());
}

}  // namespace

std::string_view farewell_script() {
  return script;
}

PageFarewell::PageFarewell(WebKitWebView* view, Waits waits, std::function<void()> before_keys,
                           std::function<void()> done)
    : view_(view), waits_(waits), before_keys_(std::move(before_keys)), done_(std::move(done)) {
  start_timer(waits_.answer);
  // Keys the X server sent before the close may not have been read yet: after the round
  // trip they have, and the toolkit hands them on before an idle source gets its turn.
  gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(view_)));
  keys_in_.reset(g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &on_keys_in, this, nullptr));
}

void PageFarewell::answered() {
  if (keys_in_) {
    return;
  }
  if (!heard_) {
    heard_ = true;
    start_timer(waits_.keys);
    return;
  }
  finish();
}

void PageFarewell::start_timer(std::chrono::milliseconds wait) {
  timer_.reset(g_timeout_add(static_cast<guint>(wait.count()), &on_wait_over, this));
}

gboolean PageFarewell::on_keys_in(gpointer self_data) {
  auto& self = *static_cast<PageFarewell*>(self_data);
  self.keys_in_.forget();
  self.tell_page();
  return G_SOURCE_REMOVE;
}

gboolean PageFarewell::on_wait_over(gpointer self_data) {
  auto& self = *static_cast<PageFarewell*>(self_data);
  self.timer_.forget();
  self.finish();
  return G_SOURCE_REMOVE;
}

void PageFarewell::tell_page() {
  if (before_keys_) {
    std::exchange(before_keys_, nullptr)();
  }
  webkit_web_view_evaluate_javascript(view_, tell_script.data(),
                                      static_cast<gssize>(tell_script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  send_last_key(GTK_WIDGET(view_));
}

void PageFarewell::finish() {
  if (!done_) {
    return;
  }
  keys_in_.reset();
  timer_.reset();
  // Last: done may drop this object.
  std::exchange(done_, nullptr)();
}

}  // namespace zenvel::gtk
