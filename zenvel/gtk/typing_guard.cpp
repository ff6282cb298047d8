#include "typing_guard.h"

#include "gobject_ptr.h"

namespace zenvel::gtk {

TypingGuard::TypingGuard(GtkWindow* dialog, GtkWindow* parent, bool modal,
                         std::chrono::milliseconds quiet)
    : dialog_(dialog), parent_(parent), modal_(modal), quiet_(quiet) {
  // A modal dialog's grab would route the parent's keys to it, and a focused one gets them.
  gtk_window_set_modal(dialog_, FALSE);
  gtk_window_set_accept_focus(dialog_, FALSE);
  gtk_window_set_focus_on_map(dialog_, FALSE);
  if (parent_) {
    // "event" comes before "key-press-event", whose handlers (the menu bar's) may end it.
    parent_events_ = SignalConnection(parent_, "event", &on_parent_event, this);
  }
  dialog_press_ = SignalConnection(dialog_, "key-press-event", &on_dialog_key, this);
  dialog_release_ = SignalConnection(dialog_, "key-release-event", &on_dialog_key, this);
  start_timer();
}

gboolean TypingGuard::on_parent_event(GtkWidget*, GdkEvent* event, gpointer self_data) {
  auto& self = *static_cast<TypingGuard*>(self_data);
  if (event->type == GDK_KEY_PRESS && self.guarding()) {
    self.start_timer();
  }
  // The key goes on to the page, or to the keys the window holds for it at start-up.
  return FALSE;
}

gboolean TypingGuard::on_dialog_key(GtkWidget*, GdkEvent* event, gpointer self_data) {
  auto& self = *static_cast<TypingGuard*>(self_data);
  if (!self.guarding()) {
    return FALSE;
  }
  if (self.parent_) {
    // As a key of the parent's own, through its handler, which counts it as typing: whatever
    // the parent hands it to (the web view, which may give it back to GTK) sees it come from there.
    BoxedPtr<GdkEvent, gdk_event_free> copy(gdk_event_copy(event));
    if (auto* parent_window = gtk_widget_get_window(GTK_WIDGET(self.parent_))) {
      g_clear_object(&copy->key.window);
      copy->key.window = GDK_WINDOW(g_object_ref(parent_window));
    }
    gtk_widget_event(GTK_WIDGET(self.parent_), copy.get());
  } else if (event->type == GDK_KEY_PRESS) {
    self.start_timer();
  }
  return TRUE;
}

gboolean TypingGuard::on_quiet(gpointer self_data) {
  auto& self = *static_cast<TypingGuard*>(self_data);
  self.timer_.forget();
  self.hand_over();
  return G_SOURCE_REMOVE;
}

void TypingGuard::start_timer() {
  timer_.reset(g_timeout_add(static_cast<guint>(quiet_.count()), &on_quiet, this));
}

void TypingGuard::hand_over() {
  parent_events_.disconnect();
  dialog_press_.disconnect();
  dialog_release_.disconnect();
  gtk_window_set_accept_focus(dialog_, TRUE);
  gtk_window_set_focus_on_map(dialog_, TRUE);
  if (modal_) {
    gtk_window_set_modal(dialog_, TRUE);
  }
  gtk_window_present(dialog_);
}

}  // namespace zenvel::gtk
