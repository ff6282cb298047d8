#pragma once

// One web view of a window: the page's init scripts, the script-message
// transport, the navigation policy and the way back into the page. The view
// owns each; their work lives beside it (webview_scripts, webview_transport,
// navigation_policy, webview_page_loss with reload_after_loss, webview_keys,
// late_answer_call).

#include <webkit2/webkit2.h>
#include <zenvel/invoke.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gobject_ptr.h"
#include "key_hold.h"
#include "lost_page_question.h"
#include "message_reply.h"
#include "page_call.h"
#include "page_farewell.h"
#include "reload_after_loss.h"
#include "signal.h"
#include "transport.h"

namespace zenvel::gtk {

struct WebViewOptions {
  std::string window_label;
  std::string label;
  // The services' page scripts, injected after the core script in this order.
  std::vector<std::string> page_scripts;
  // Made for a WebDriver session ("is-controlled-by-automation").
  bool controlled_by_automation = false;
};

// Lives on the main thread; the widget is packed by its window. Not movable:
// the view's signal handlers point at it.
class WebView {
 public:
  WebView(WebKitWebContext* context, WebViewOptions options, PageCallSink calls);
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  ~WebView();

  [[nodiscard]] WebKitWebView* view() const { return view_.get(); }
  [[nodiscard]] GtkWidget* widget() const;
  [[nodiscard]] const std::string& label() const { return options_.label; }
  [[nodiscard]] const std::string& window_label() const { return options_.window_label; }
  [[nodiscard]] InvokeCaller caller() const { return {options_.window_label, options_.label}; }

  // The page's current address: the origin every call from this view is checked with.
  [[nodiscard]] std::string current_address() const;

  void load(std::string_view address);

  // Runs script in the page's main frame; its value and failures are dropped.
  void evaluate_script(std::string_view script);

  // Calls the page callback id with value_json (a JSON text).
  void run_callback(std::uint64_t id, std::string_view value_json);

  // Lets the page take every key given so far and write what it keeps; done runs once when
  // it has, or when a wait is over. A leave-taking already under way keeps its own done.
  void take_leave(PageFarewell::Waits waits, std::function<void()> done);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_keys_welcome(WebKitUserContentManager* manager, gpointer message, gpointer self);
  static void on_farewell(WebKitUserContentManager* manager, gpointer message, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void answer_lost_page(LostPageChoice choice);
  void reload_holding_keys();

  WebViewOptions options_;
  PageCallSink calls_;
  CallReader reader_;
  // The answers given after their message's handler returned, until the page takes them.
  std::shared_ptr<LateAnswers> late_answers_ = std::make_shared<LateAnswers>();
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  std::vector<SignalConnection> connections_;
  ReloadAfterLoss reload_after_loss_;
  // On screen while the user decides about a page that lost its process again so soon.
  std::unique_ptr<LostPageQuestion> lost_page_question_;
  // The keys typed before the page can take them, at start-up and after a reload for a lost
  // process; none once the page has them.
  std::unique_ptr<KeyHold> key_hold_;
  // Under way while the window waits for its page before it goes.
  std::unique_ptr<PageFarewell> farewell_;
};

}  // namespace zenvel::gtk
