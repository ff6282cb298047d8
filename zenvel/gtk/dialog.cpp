/*
 * Shows the host's open, save and message dialogs for a page, parented to the calling window when
 * that window is open, and answers each dialog through a callback. Every dialog on screen has a
 * Shown record held in shown_. Either its response signal or the end of the page's web process
 * leads to answered(), which drops the record, disconnects both signals, calls the answer and
 * destroys the dialog. File choosers are set up through show_chooser; message dialogs build their
 * record inline. make_dialog_presenter is the only entry point outside this file.
 */
#include "dialog.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <list>
#include <utility>

#include "gobject_ptr.h"
#include "signal.h"
#include "typing_guard.h"
#include "window.h"
#include "window_registry.h"

namespace zenvel::gtk {
namespace {

using dialog::FileFilter;
using dialog::MessageKind;

// "*" is added as a pattern unchanged. Extension "Png" gives "*.png" and "*.PNG"; extension "123"
// gives only "*.123", because its two spellings are the same.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& wanted : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const auto& extension : wanted.extensions) {
      if (extension == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // Patterns match case-sensitively; take the common spellings of the extension.
      std::string lower_pattern = "*." + extension;
      std::string upper_pattern = lower_pattern;
      for (auto& c : lower_pattern) c = static_cast<char>(g_ascii_tolower(c));
      for (auto& c : upper_pattern) c = static_cast<char>(g_ascii_toupper(c));
      gtk_file_filter_add_pattern(filter, lower_pattern.c_str());
      if (upper_pattern != lower_pattern)
        gtk_file_filter_add_pattern(filter, upper_pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// The list and each string it holds are owned by the caller: each string is copied and freed, then
// the list itself is freed.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (auto* entry = files; entry; entry = entry->next) {
    paths.emplace_back(static_cast<char*>(entry->data));
    g_free(entry->data);
  }
  g_slist_free(files);
  return paths;
}

class GtkDialogs final : public dialog::Presenter {
 public:
  explicit GtkDialogs(AppHandle& app) : app_(app) {}

  // Without a folder of its own a chooser opens in the process's working folder,
  // which may lie outside the file scope; the home folder always lies inside it.
  static void start_in_home_folder(GtkFileChooser* chooser) {
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }

  void open(const InvokeCaller& caller, dialog::OpenRequest request,
            std::function<void(std::vector<std::string>)> done) override {
    const auto action =
        request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        request.title.c_str(), parent_of(caller), action, nullptr, nullptr));
    auto* as_chooser = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_select_multiple(as_chooser, request.multiple);
    add_filters(as_chooser, request.filters);
    start_in_home_folder(as_chooser);
    // A default that names an existing folder opens there. Anything else, including a path that
    // does not exist, is handed to the chooser as a file name.
    if (request.default_path) {
      const std::filesystem::path path(*request.default_path);
      if (std::filesystem::is_directory(path)) {
        gtk_file_chooser_set_current_folder(as_chooser, path.c_str());
      } else {
        gtk_file_chooser_set_filename(as_chooser, path.c_str());
      }
    }
    show_chooser(caller, std::move(chooser),
                 [done = std::move(done)](GtkFileChooser* answered, bool accepted) {
                   done(accepted ? chosen_paths(answered) : std::vector<std::string>{});
                 });
  }

  void save(const InvokeCaller& caller, dialog::SaveRequest request,
            std::function<void(std::optional<std::string>)> done) override {
    auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        request.title.c_str(), parent_of(caller), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    auto* as_chooser = GTK_FILE_CHOOSER(chooser.get());
    // The chooser asks before accepting a name that already exists.
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    add_filters(as_chooser, request.filters);
    start_in_home_folder(as_chooser);
    if (request.default_path) {
      const std::filesystem::path path(*request.default_path);
      // Only an existing parent folder is used. For /missing/out.txt the chooser stays in the home
      // folder but still proposes out.txt as the name.
      if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path())) {
        gtk_file_chooser_set_current_folder(as_chooser, path.parent_path().c_str());
      }
      if (path.has_filename())
        gtk_file_chooser_set_current_name(as_chooser, path.filename().c_str());
    }
    show_chooser(
        caller, std::move(chooser),
        [done = std::move(done)](GtkFileChooser* answered, bool accepted) {
          // An accepted answer that carries no file is treated like a cancel: done receives
          // nullopt.
          auto paths = accepted ? chosen_paths(answered) : std::vector<std::string>{};
          done(paths.empty() ? std::nullopt : std::optional<std::string>(std::move(paths.front())));
        });
  }

  void message(const InvokeCaller& caller, dialog::MessageRequest request,
               std::function<void(bool)> done) override {
    // Any kind other than error or warning is shown as information.
    const auto type = request.kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                      : request.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                                                             : GTK_MESSAGE_INFO;
    GtkWindow* parent = parent_of(caller);
    auto widget = GObjectPtr<GtkWidget>::ref(gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type, GTK_BUTTONS_NONE, "%s", request.message.c_str()));
    auto* as_dialog = GTK_DIALOG(widget.get());
    gtk_window_set_title(GTK_WINDOW(widget.get()), request.title.c_str());
    if (request.cancel_label)
      gtk_dialog_add_button(as_dialog, request.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
    GtkWidget* ok = gtk_dialog_add_button(as_dialog, request.ok_label.c_str(), GTK_RESPONSE_OK);
    // The default button is the one Return and Space choose on the fresh dialog: never one
    // that loses the user's text.
    const bool cancel_by_default = request.destructive && request.cancel_label;
    if (request.destructive) {
      gtk_style_context_add_class(gtk_widget_get_style_context(ok), "destructive-action");
    }
    gtk_dialog_set_default_response(as_dialog,
                                    cancel_by_default ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);

    // The record's address is the signals' user data, so the record must stay in shown_ until
    // answered() erases it.
    auto session = std::make_shared<Shown>();
    session->owner = this;
    session->widget = widget;
    session->answer = [done = std::move(done)](int response) { done(response == GTK_RESPONSE_OK); };
    session->response =
        SignalConnection(widget.get(), "response", on_dialog_response, session.get());
    watch_page(caller, *session);
    // Only unprompted requests get a TypingGuard; answered() drops it before the answer runs.
    if (request.unprompted) {
      session->typing_guard =
          std::make_unique<TypingGuard>(GTK_WINDOW(widget.get()), parent, true);
    }
    // The record is stored before the dialog is shown, so any response, however early, finds it.
    shown_.push_back(session);
    gtk_widget_show(widget.get());
  }

 private:
  // A dialog on screen: kept alive here until its response arrives.
  struct Shown {
    GtkDialogs* owner = nullptr;
    GObjectPtr<GtkWidget> widget;
    GObjectPtr<GtkFileChooserNative> chooser;
    std::function<void(int)> answer;
    SignalConnection response;
    SignalConnection page_lost;
    std::unique_ptr<TypingGuard> typing_guard;
  };

  // A page whose web process ended can no longer act on an answer (a path chosen to save
  // to would be written by nobody): its dialogs go, answered as cancelled.
  void watch_page(const InvokeCaller& caller, Shown& session) {
    // With no registry, or no open window under the label, no watch is set and the dialog waits
    // only for its own response.
    auto registry = app_.state<WindowRegistry>();
    auto* window = registry ? registry->window(caller.window_label) : nullptr;
    if (window) {
      session.page_lost = SignalConnection(window->web_view().view(), "web-process-terminated",
                                           on_page_lost, &session);
    }
  }

  GtkWindow* parent_of(const InvokeCaller& caller) const {
    auto registry = app_.state<WindowRegistry>();
    auto* window = registry ? registry->window(caller.window_label) : nullptr;
    // A null parent shows the dialog on its own, without a window.
    return window ? window->gtk_window() : nullptr;
  }

  void show_chooser(const InvokeCaller& caller, GObjectPtr<GtkFileChooserNative> chooser,
                    std::function<void(GtkFileChooser*, bool)> answer) {
    auto session = std::make_shared<Shown>();
    session->owner = this;
    session->chooser = std::move(chooser);
    auto* raw = session->chooser.get();
    // raw stays valid inside the answer because answered() holds the record and destroys the
    // chooser only after the answer returns.
    session->answer = [raw, answer = std::move(answer)](int response) {
      answer(GTK_FILE_CHOOSER(raw), response == GTK_RESPONSE_ACCEPT);
    };
    session->response = SignalConnection(raw, "response", on_chooser_response, session.get());
    watch_page(caller, *session);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(raw), TRUE);
    shown_.push_back(session);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(raw));
  }

  // The search is by address. A second call for the same record, such as the page ending after a
  // response, finds nothing and does nothing, because the first call erased the record.
  void answered(Shown* session, int response) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
      if (it->get() != session)
        continue;
      // held keeps the record alive after the erase, since its signals and answer live inside it.
      auto held = *it;
      shown_.erase(it);
      // Both signals are cut before anything else, so the destroy below, or the page ending later,
      // can no longer reach this record.
      held->response.disconnect();
      held->page_lost.disconnect();
      held->typing_guard.reset();
      // The answer runs before the dialog is destroyed, so chosen_paths can still read a live
      // chooser.
      held->answer(response);
      if (held->widget)
        gtk_widget_destroy(held->widget.get());
      if (held->chooser)
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(held->chooser.get()));
      return;
    }
  }

  static void on_dialog_response(GtkDialog*, gint response, gpointer data) {
    auto* session = static_cast<Shown*>(data);
    session->owner->answered(session, response);
  }

  // A lost page counts as cancel: open gets an empty list, save gets nullopt, and message gets
  // false.
  static void on_page_lost(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* session = static_cast<Shown*>(data);
    session->owner->answered(session, GTK_RESPONSE_CANCEL);
  }

  static void on_chooser_response(GtkNativeDialog*, gint response, gpointer data) {
    auto* session = static_cast<Shown*>(data);
    session->owner->answered(session, response);
  }

  AppHandle& app_;
  // Each record stays here from show until its answer.
  std::list<std::shared_ptr<Shown>> shown_;
};

}  // namespace

std::unique_ptr<dialog::Presenter> make_dialog_presenter(AppHandle& app) {
  return std::make_unique<GtkDialogs>(app);
}

}  // namespace zenvel::gtk
