#include "navigation_policy.h"

#include <string>

#include "address.h"

namespace zenvel::gtk {
namespace {

std::string navigation_address(WebKitPolicyDecision* decision) {
  auto* navigation = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

}  // namespace

gboolean on_navigation_decision(WebKitWebView*, WebKitPolicyDecision* decision,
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

GtkWidget* on_new_view_asked(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace zenvel::gtk
