#pragma once

// A page's leave-taking before its window goes: every key the web view was
// given reaches the page first, the page gets its pagehide as in a browser
// that closes it, and says when it is done.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string_view>

#include "source_id.h"

namespace zenvel::gtk {

// The script message a page posts, through farewell_script: once when told that it goes, and
// again when it has taken every key and written what it keeps.
inline constexpr const char* farewell_message = "zenvelFarewell";
// Injected at document start into the top frame.
[[nodiscard]] std::string_view farewell_script();

// Starts on construction. Lives on the main thread; not movable: its main-loop
// sources point at it. Dropping it drops the leave-taking, and done is not run.
class PageFarewell {
 public:
  struct Waits {
    // For the page's first answer: a page that does not answer in time is not waited for.
    std::chrono::milliseconds answer;
    // After it, for the page to work through the keys on their way, one at a time.
    std::chrono::milliseconds keys;
  };

  // before_keys runs once every key already on its way to the window has reached the web
  // view's widget, just before the page is told: keys still held back go to the page there.
  // done runs once, when the page has taken the keys or when a wait is over.
  PageFarewell(WebKitWebView* view, Waits waits, std::function<void()> before_keys,
               std::function<void()> done);
  PageFarewell(const PageFarewell&) = delete;
  PageFarewell& operator=(const PageFarewell&) = delete;
  ~PageFarewell() = default;

  // An answer of the page, from the farewell message.
  void answered();

 private:
  static gboolean on_keys_in(gpointer self);
  static gboolean on_wait_over(gpointer self);
  void start_timer(std::chrono::milliseconds wait);
  void tell_page();
  void finish();

  WebKitWebView* view_;
  Waits waits_;
  std::function<void()> before_keys_;
  std::function<void()> done_;
  SourceId keys_in_;
  SourceId timer_;
  bool heard_ = false;
};

}  // namespace zenvel::gtk
