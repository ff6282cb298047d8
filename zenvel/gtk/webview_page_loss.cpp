// What the web view does when its page's web process ends: the page is loaded
// again, or the user is asked when it was loaded again only just before.

#include "webview.h"

namespace zenvel::gtk {

void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self_data) {
  auto& self = *static_cast<WebView*>(self_data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    return;
  // Without its process the window shows its last picture and takes no input. The page
  // keeps its state in storage as it goes, so a new load brings it back as it was.
  const auto now = ReloadAfterLoss::Clock::now();
  const bool just_reloaded = self.reload_after_loss_.just_reloaded(now);
  const auto cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                         ? LossCause::over_memory_limit
                         : LossCause::crashed;
  g_printerr("zenvel: the page's web process ended (%s)%s\n",
             cause == LossCause::over_memory_limit ? "over its memory limit" : "crashed",
             just_reloaded ? "; asking whether to load it again so soon after the last time"
                           : "; loading the page again");
  if (!just_reloaded) {
    self.reload_after_loss_.reloaded(now);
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
    reload_after_loss_.reloaded(ReloadAfterLoss::Clock::now());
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

}  // namespace zenvel::gtk
