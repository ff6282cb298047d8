#pragma once

// Keeps the keys a web view gets before its page can take them, and hands
// them to it in the order they came once it can.

#include <gtk/gtk.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "gobject_ptr.h"
#include "signal.h"
#include "source_id.h"

namespace zenvel::gtk {

// The script message a page posts, through keys_welcome_script, once an element
// that takes typing has the keyboard.
inline constexpr const char* keys_welcome_message = "zenvelKeys";
// Injected at document start into the top frame.
[[nodiscard]] std::string_view keys_welcome_script();

// Holds from construction. Lives on the main thread; not movable: the widget's
// signal handlers point at it.
class KeyHold {
 public:
  explicit KeyHold(GtkWidget* widget);
  KeyHold(const KeyHold&) = delete;
  KeyHold& operator=(const KeyHold&) = delete;
  ~KeyHold();

  // Gives the widget every held key press and release, in order; later keys pass
  // straight through. Once released it stays so.
  void release();
  // Releases after the wait at the latest, for a page that never says it is ready.
  void release_after(std::chrono::milliseconds wait);
  [[nodiscard]] bool holding() const { return holding_; }

 private:
  static gboolean on_key(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_wait_over(gpointer self);

  GtkWidget* widget_;
  std::vector<BoxedPtr<GdkEvent, gdk_event_free>> held_;
  SignalConnection press_;
  SignalConnection release_;
  SourceId timer_;
  bool holding_ = true;
};

}  // namespace zenvel::gtk
