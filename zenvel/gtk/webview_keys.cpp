// The web view's hold on the keys typed before its page can take them: at
// start-up, and while a page lost with its process loads again.

#include "start_trace.h"
#include "webview.h"

namespace zenvel::gtk {

void WebView::reload_holding_keys() {
  // Typed while the new page loads, keys wait for it as they do at start-up.
  if (!key_hold_ || !key_hold_->holding()) {
    key_hold_ = std::make_unique<KeyHold>(widget());
  }
  webkit_web_view_reload(view_.get());
}

void WebView::on_keys_welcome(WebKitUserContentManager*, gpointer, gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  if (self.key_hold_) {
    self.key_hold_->release();
    self.key_hold_.reset();
  }
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  constexpr const char* load_steps[] = {"load started", "load redirected", "load committed",
                                        "load finished"};
  trace_start_step(load_steps[event]);
  if (event == WEBKIT_LOAD_COMMITTED) {
    self.late_answers_->forget_all();
  }
  // A page that never puts the keyboard in a text field still gets its keys, a little late.
  constexpr auto longest_hold = std::chrono::seconds(3);
  if (event == WEBKIT_LOAD_FINISHED && self.key_hold_) {
    self.key_hold_->release_after(longest_hold);
  }
}

}  // namespace zenvel::gtk
