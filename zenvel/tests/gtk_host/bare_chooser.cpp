// A bare GTK 3 window that opens one file through the same native file chooser
// the host's open dialog uses (same filter, home folder, modal over its
// window), reads it and shows its line count: the floor that opening a
// notebook is measured against. Prints "answered_epoch_ms <ms>" when the
// chooser answers and "shown_epoch_ms <ms>" once the count is in the label,
// then stays until it is closed.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

double epoch_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* label = static_cast<GtkLabel*>(data);
  std::printf("answered_epoch_ms %.3f\n", epoch_ms());
  std::fflush(stdout);
  std::string text = "nothing chosen";
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    gchar* contents = nullptr;
    gsize length = 0;
    if (path && g_file_get_contents(path, &contents, &length, nullptr)) {
      text = std::to_string(std::count(contents, contents + length, '\n') + 1) + " lines";
      g_free(contents);
    }
    g_free(path);
  }
  gtk_label_set_text(label, text.c_str());
  std::printf("shown_epoch_ms %.3f\n", epoch_ms());
  std::fflush(stdout);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
}

gboolean open_chooser(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  auto* label = gtk_bin_get_child(GTK_BIN(window));
  auto* chooser = gtk_file_chooser_native_new("Open notebook", window, GTK_FILE_CHOOSER_ACTION_OPEN,
                                              nullptr, nullptr);
  auto* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "Quillsum notebook");
  gtk_file_filter_add_pattern(filter, "*.qsum");
  gtk_file_filter_add_pattern(filter, "*.QSUM");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), label);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare chooser");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("waiting"));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  // Opened once the window is up, as the program's page asks for it.
  g_timeout_add(300, open_chooser, window);
  gtk_main();
  return 0;
}
