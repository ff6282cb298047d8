/*
 * Builds one WebKit view and the channels between it and its page, then runs the leave-taking that
 * precedes a window's close. The content manager comes first, because the view takes it, together
 * with the context and the automation flag, only when it is created. Three named message channels
 * are set up: "zenvel" answers calls with a reply, while the keys-welcome and farewell channels
 * only signal. Held keys pass through KeyHold until the page welcomes them, its load ends, or a
 * farewell starts, and every path resets key_hold_ after releasing it.
 */
#include "webview.h"

#include <memory>

#include "core_script.h"
#include "navigation_policy.h"
#include "transport.h"
#include "webview_scripts.h"

namespace zenvel::gtk {

WebView::WebView(WebKitWebContext* context, WebViewOptions options, PageCallSink calls)
    : options_(std::move(options)), calls_(std::move(calls)) {
  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_page_script(content_.get(), core_script(options_.window_label, options_.label));
  for (const auto& source : options_.page_scripts) add_page_script(content_.get(), source);
  // Registered with a reply so on_message can answer each call through its
  // WebKitScriptMessageReply; the null world name puts the handler in the page's default script
  // world.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "zenvel",
                                                                         nullptr);
  connections_.emplace_back(content_.get(), "script-message-with-reply-received::zenvel",
                            &on_message, this);

  const auto settings = page_settings();

  // These properties are given to g_object_new because the context, content manager and automation
  // flag can only be set when the view is built.
  view_ = GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(static_cast<void*>(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                   content_.get(), "settings", settings.get(), "is-controlled-by-automation",
                   options_.controlled_by_automation ? TRUE : FALSE, nullptr))));
  // Both policy handlers get no user data, since they decide from the signal's own arguments.
  connections_.emplace_back(view_.get(), "decide-policy", &on_navigation_decision, nullptr);
  connections_.emplace_back(view_.get(), "create", &on_new_view_asked, nullptr);
  connections_.emplace_back(view_.get(), "web-process-terminated", &on_web_process_terminated,
                            this);

  // The window may show, and take keys, before the page has an element that takes typing;
  // the page's own script says when it has, and those keys are then handed over in order.
  key_hold_ = std::make_unique<KeyHold>(widget());
  // Added after the services' page scripts, so it runs after them at document start.
  add_page_script(content_.get(), std::string(keys_welcome_script()));
  webkit_user_content_manager_register_script_message_handler(content_.get(), keys_welcome_message);
  // The detail after "::" limits the handler to this channel's messages, so a farewell never
  // reaches on_keys_welcome.
  connections_.emplace_back(
      content_.get(), (std::string("script-message-received::") + keys_welcome_message).c_str(),
      &on_keys_welcome, this);
  connections_.emplace_back(view_.get(), "load-changed", &on_load_changed, this);

  add_page_script(content_.get(), std::string(farewell_script()));
  webkit_user_content_manager_register_script_message_handler(content_.get(), farewell_message);
  connections_.emplace_back(
      content_.get(), (std::string("script-message-received::") + farewell_message).c_str(),
      &on_farewell, this);
}

// Signals go first so no handler runs while the helpers below are torn down, and the helpers go
// while view_ still exists.
WebView::~WebView() {
  connections_.clear();
  lost_page_question_.reset();
  key_hold_.reset();
  farewell_.reset();
  // The handlers are unregistered by name, matching the three registrations in the constructor.
  if (content_) {
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), "zenvel");
    webkit_user_content_manager_unregister_script_message_handler(content_.get(),
                                                                  keys_welcome_message);
    webkit_user_content_manager_unregister_script_message_handler(content_.get(),
                                                                  farewell_message);
  }
}

GtkWidget* WebView::widget() const {
  return static_cast<GtkWidget*>(static_cast<void*>(view_.get()));
}

std::string WebView::current_address() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri ? uri : "";
}

void WebView::load(std::string_view address) {
  webkit_web_view_load_uri(view_.get(), std::string(address).c_str());
}

void WebView::evaluate_script(std::string_view script) {
  webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebView::run_callback(std::uint64_t id, std::string_view value_json) {
  evaluate_script(run_callback_script(id, value_json));
}

void WebView::take_leave(PageFarewell::Waits waits, std::function<void()> done) {
  // A second call returns here and drops its done.
  if (farewell_) {
    return;
  }
  // Keys held for a page that was not ready go to it first, in order.
  auto release_keys = [this] {
    if (key_hold_) {
      key_hold_->release();
      key_hold_.reset();
    }
  };
  farewell_ =
      std::make_unique<PageFarewell>(view_.get(), waits, std::move(release_keys), std::move(done));
}

// A farewell message that arrives with no leave-taking under way is ignored.
void WebView::on_farewell(WebKitUserContentManager*, gpointer, gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  if (self.farewell_) {
    self.farewell_->answered();
  }
}

}  // namespace zenvel::gtk
