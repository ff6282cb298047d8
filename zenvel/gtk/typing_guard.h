#pragma once

// Keeps a dialog that the program raised by itself, and not the user, from
// taking keys typed into its parent window: the user did not see it coming,
// and a blank or a Return would answer it unread.

#include <gtk/gtk.h>

#include <chrono>

#include "signal.h"
#include "source_id.h"

namespace zenvel::gtk {

// How long no key may have reached the parent or the dialog before the dialog takes the
// keyboard. A typist's pauses between words and lines stay well under it; the user who
// stopped to read has stopped typing for longer.
inline constexpr std::chrono::milliseconds typing_quiet_time{1500};

// Guards from construction, which comes before the dialog is shown: until no key has
// reached the parent or the dialog for the quiet time, the dialog is neither modal nor
// focusable, and a key that still reaches it goes on to the parent. Then the dialog
// becomes modal (when asked) and takes the focus. Lives on the main thread beside the
// dialog and goes before it; not movable: the signal handlers point at it.
class TypingGuard {
 public:
  TypingGuard(GtkWindow* dialog, GtkWindow* parent, bool modal,
              std::chrono::milliseconds quiet = typing_quiet_time);
  TypingGuard(const TypingGuard&) = delete;
  TypingGuard& operator=(const TypingGuard&) = delete;
  ~TypingGuard() = default;

  [[nodiscard]] bool guarding() const { return static_cast<bool>(timer_); }

 private:
  static gboolean on_parent_event(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_dialog_key(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_quiet(gpointer self);
  void start_timer();
  void hand_over();

  GtkWindow* dialog_;
  GtkWindow* parent_;
  bool modal_;
  std::chrono::milliseconds quiet_;
  SignalConnection parent_events_;
  SignalConnection dialog_press_;
  SignalConnection dialog_release_;
  // Last, so that the quiet time ends before the handlers go.
  SourceId timer_;
};

}  // namespace zenvel::gtk
