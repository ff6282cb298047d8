#include "webview_scripts.h"

namespace zenvel::gtk {

void add_page_script(WebKitUserContentManager* content, const std::string& source) {
  // Top frame only: subframes never load anything of ours, so they get no API.
  BoxedPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

GObjectPtr<WebKitSettings> page_settings() {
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
  return settings;
}

}  // namespace zenvel::gtk
