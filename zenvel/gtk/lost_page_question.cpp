/*
 * Builds a modal error dialog with Quit and Load Again buttons, shows it at once, and reports the
 * user's choice through the answered callback. The response handler disconnects itself and hides
 * the dialog before it calls back, so the callback runs at most once. The destructor disconnects,
 * drops the typing guard and destroys the dialog, whether or not it was answered.
 */
#include "lost_page_question.h"

#include <utility>

namespace zenvel::gtk {

LostPageQuestion::LostPageQuestion(GtkWindow* parent, LossCause cause,
                                   std::function<void(LostPageChoice)> answered)
    : answered_(std::move(answered)) {
  // ref adds this object's own reference, which is kept until the destructor destroys the widget.
  dialog_ = GObjectPtr<GtkWidget>::ref(gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "The page in this window has stopped working"));
  auto* message = GTK_MESSAGE_DIALOG(dialog_.get());
  gtk_message_dialog_format_secondary_text(
      message, "%s",
      cause == LossCause::over_memory_limit
          ? "Its web process went over its memory limit again, straight after the page was "
            "loaded again. Until the page is loaded, the window takes no input."
          : "Its web process crashed again, straight after the page was loaded again. Until the "
            "page is loaded, the window takes no input.");
  gtk_window_set_title(GTK_WINDOW(dialog_.get()), "Page stopped working");
  auto* dialog = GTK_DIALOG(dialog_.get());
  gtk_dialog_add_button(dialog, "_Quit", GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(dialog, "_Load Again", GTK_RESPONSE_ACCEPT);
  // Enter picks Load Again.
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_ACCEPT);
  response_ = SignalConnection(dialog_.get(), "response", &on_response, this);
  typing_guard_ = std::make_unique<TypingGuard>(GTK_WINDOW(dialog_.get()), parent, true);
  gtk_widget_show(dialog_.get());
}

LostPageQuestion::~LostPageQuestion() {
  response_.disconnect();
  typing_guard_.reset();
  gtk_widget_destroy(dialog_.get());
}

void LostPageQuestion::on_response(GtkDialog*, gint response, gpointer self_data) {
  auto& self = *static_cast<LostPageQuestion*>(self_data);
  // The answer may end this question's holder: nothing of it is touched after the call.
  auto answered = std::move(self.answered_);
  self.response_.disconnect();
  self.typing_guard_.reset();
  gtk_widget_hide(self.dialog_.get());
  // Every response other than Quit, including a closed window or Escape, maps to load_again.
  answered(response == GTK_RESPONSE_REJECT ? LostPageChoice::quit : LostPageChoice::load_again);
}

}  // namespace zenvel::gtk
