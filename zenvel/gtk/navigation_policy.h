#pragma once

// Where a web view's page may go: only to the program's own origin, and never
// into a new window.

#include <webkit2/webkit2.h>

namespace zenvel::gtk {

// Handlers of the view's "decide-policy" and "create" signals; they need no data.
gboolean on_navigation_decision(WebKitWebView* view, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data);
GtkWidget* on_new_view_asked(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);

}  // namespace zenvel::gtk
