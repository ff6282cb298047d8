#include "webview.h"

#include <memory>

#include "address.h"
#include "core_script.h"
#include "message_reply.h"
#include "start_trace.h"
#include "transport.h"

namespace zenvel::gtk {
namespace {

void add_script(WebKitUserContentManager* content, const std::string& source) {
  // Top frame only: subframes never load anything of ours, so they get no API.
  BoxedPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

std::string navigation_address(WebKitPolicyDecision* decision) {
  auto* navigation = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

}  // namespace

WebView::WebView(WebKitWebContext* context, WebViewOptions options, PageCallSink calls)
    : options_(std::move(options)), calls_(std::move(calls)) {
  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_script(content_.get(), core_script(options_.window_label, options_.label));
  for (const auto& source : options_.page_scripts) add_script(content_.get(), source);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "zenvel",
                                                                         nullptr);
  connections_.emplace_back(content_.get(), "script-message-with-reply-received::zenvel",
                            &on_message, this);

  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // A native menu's action reaches the page as a callback, not as a user gesture; the page's
  // copy commands must still be able to write the clipboard then.
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
  // Our pages are text and boxes, no video, canvas or 3D: drawn by the web process itself they
  // show up sooner, and the process holds a third of the memory that a GL context for
  // compositing (software GL, where there is no GPU) would take.
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(static_cast<void*>(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                   content_.get(), "settings", settings.get(), "is-controlled-by-automation",
                   options_.controlled_by_automation ? TRUE : FALSE, nullptr))));
  connections_.emplace_back(view_.get(), "decide-policy", &on_decide_policy, this);
  connections_.emplace_back(view_.get(), "create", &on_create, this);
  connections_.emplace_back(view_.get(), "web-process-terminated", &on_web_process_terminated,
                            this);

  // The window may show, and take keys, before the page has an element that takes typing;
  // the page's own script says when it has, and those keys are then handed over in order.
  key_hold_ = std::make_unique<KeyHold>(widget());
  add_script(content_.get(), std::string(keys_welcome_script()));
  webkit_user_content_manager_register_script_message_handler(content_.get(), keys_welcome_message);
  connections_.emplace_back(
      content_.get(), (std::string("script-message-received::") + keys_welcome_message).c_str(),
      &on_keys_welcome, this);
  connections_.emplace_back(view_.get(), "load-changed", &on_load_changed, this);

  add_script(content_.get(), std::string(farewell_script()));
  webkit_user_content_manager_register_script_message_handler(content_.get(), farewell_message);
  connections_.emplace_back(
      content_.get(), (std::string("script-message-received::") + farewell_message).c_str(),
      &on_farewell, this);
}

WebView::~WebView() {
  connections_.clear();
  lost_page_question_.reset();
  key_hold_.reset();
  farewell_.reset();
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

void WebView::on_farewell(WebKitUserContentManager*, gpointer, gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  if (self.farewell_) {
    self.farewell_->answered();
  }
}

gboolean WebView::on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  auto target = std::make_shared<MessageReply>(reply, value, self.late_answers_);
  const MessageHandlerScope in_handler(*target);
  auto finish = [target](std::string text) { target->answer(std::move(text)); };
  if (!jsc_value_is_string(value)) {
    finish(answer_text(InvokeErr{nlohmann::json("invalid call: the message is not a JSON text")}));
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  auto parsed = self.reader_.read(text.get(), [&text] { text.reset(); });
  text.reset();
  if (!parsed) {
    finish(answer_text(InvokeErr{nlohmann::json(parsed.error().message)}));
    return TRUE;
  }
  auto& message = parsed.value();
  if (message.command == late_answer_command) {
    finish(self.take_late_answer(message.body));
    return TRUE;
  }
  auto responder = main_loop_responder(message.command, std::move(finish));
  self.calls_(IncomingCall{std::move(message.command), std::move(message.body),
                           self.options_.window_label, self.options_.label, self.current_address()},
              std::move(responder));
  return TRUE;
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // A navigation action does not say which frame it is for, so every frame
      // is held to the program's own origin.
      if (is_local_address(navigation_address(decision)))
        return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    return;
  // Without its process the window shows its last picture and takes no input. The page
  // keeps its state in storage as it goes, so a new load brings it back as it was. A page
  // that loses its process again straight after such a load may crash as it loads: the
  // user is asked, rather than the page loaded over and over.
  constexpr auto settle_time = std::chrono::seconds(10);
  const auto now = std::chrono::steady_clock::now();
  const bool just_reloaded =
      self.reloaded_after_loss_ && now - *self.reloaded_after_loss_ < settle_time;
  const auto cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                         ? LossCause::over_memory_limit
                         : LossCause::crashed;
  g_printerr("zenvel: the page's web process ended (%s)%s\n",
             cause == LossCause::over_memory_limit ? "over its memory limit" : "crashed",
             just_reloaded ? "; asking whether to load it again so soon after the last time"
                           : "; loading the page again");
  if (!just_reloaded) {
    self.reloaded_after_loss_ = now;
    self.reload_holding_keys();
    return;
  }
  auto* toplevel = gtk_widget_get_toplevel(self.widget());
  auto* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  self.lost_page_question_ = std::make_unique<LostPageQuestion>(
      parent, cause, [&self](LostPageChoice choice) { self.answer_lost_page(choice); });
}

void WebView::answer_lost_page(LostPageChoice choice) {
  lost_page_question_.reset();
  if (choice == LostPageChoice::load_again) {
    g_printerr("zenvel: loading the page again, as asked\n");
    // Counted as a reload after a loss: a page lost again within the settling time asks again.
    reloaded_after_loss_ = std::chrono::steady_clock::now();
    reload_holding_keys();
    return;
  }
  g_printerr("zenvel: closing the window whose page stopped working, as asked\n");
  // As the user's own close: the host ends when its last window goes.
  auto* toplevel = gtk_widget_get_toplevel(widget());
  if (gtk_widget_is_toplevel(toplevel)) {
    gtk_widget_destroy(toplevel);
  }
}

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

std::string WebView::take_late_answer(const InvokeBody& body) {
  std::optional<std::string> text;
  if (const auto* args = std::get_if<nlohmann::json>(&body); args && args->is_object()) {
    const auto id = args->find("id");
    if (id != args->end() && id->is_number_unsigned()) {
      text = late_answers_->take(id->get<std::uint64_t>());
    }
  }
  if (text) {
    return std::move(*text);
  }
  return answer_text(InvokeErr{nlohmann::json("no answer is kept under that number")});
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
