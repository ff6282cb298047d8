#pragma once

// The question put to the user when a window's page keeps losing its web
// process: load it again, or quit.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "gobject_ptr.h"
#include "signal.h"
#include "typing_guard.h"

namespace zenvel::gtk {

enum class LostPageChoice { load_again, quit };

enum class LossCause { crashed, over_memory_limit };

// A modal message dialog over parent, on screen from construction until it is answered or
// this goes (which takes it down unanswered). The user did not ask for it and may be typing
// as it comes: it takes the keyboard only once the typing has stopped. Not movable: the dialog's handler points at it.
class LostPageQuestion {
 public:
  // Closing the dialog without a button (Escape, the window manager) counts as loading again,
  // so that the window never stays without a page that takes input.
  LostPageQuestion(GtkWindow* parent, LossCause cause,
                   std::function<void(LostPageChoice)> answered);
  LostPageQuestion(const LostPageQuestion&) = delete;
  LostPageQuestion& operator=(const LostPageQuestion&) = delete;
  ~LostPageQuestion();

 private:
  static void on_response(GtkDialog* dialog, gint response, gpointer self);

  GObjectPtr<GtkWidget> dialog_;
  SignalConnection response_;
  std::unique_ptr<TypingGuard> typing_guard_;
  std::function<void(LostPageChoice)> answered_;
};

}  // namespace zenvel::gtk
