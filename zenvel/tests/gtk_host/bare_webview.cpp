// A bare WebKitGTK window showing one small page: the start-up floor the host
// is measured against. Prints "first_frame_epoch_ms <ms>" and exits once the
// page has drawn its first frame.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// With ZENVEL_START_TRACE set, the steps of the start as the host writes its own.
void trace(const char* step) {
  if (!g_getenv("ZENVEL_START_TRACE"))
    return;
  const auto us = g_get_real_time();
  g_printerr("zenvel-start %s %lld.%03lld\n", step, static_cast<long long>(us / 1000),
             static_cast<long long>(us % 1000));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  constexpr const char* steps[] = {"load started", "load redirected", "load committed",
                                   "load finished"};
  trace(steps[event]);
}

constexpr const char* kPage =
    "<!doctype html><html><head><meta "
    "charset=\"utf-8\"><title>bare</title></head><body><p>transport bench</p>"
    "<script>requestAnimationFrame(() => requestAnimationFrame(() => {"
    " document.title = 'frame ' + Date.now(); }));</script></body></html>";

void on_title(GObject* view, GParamSpec*, gpointer) {
  const char* title =
      webkit_web_view_get_title(static_cast<WebKitWebView*>(static_cast<void*>(view)));
  if (title && std::strncmp(title, "frame ", 6) == 0) {
    std::printf("first_frame_epoch_ms %s\n", title + 6);
    std::fflush(stdout);
    // Stay up when asked to, so the caller can measure memory.
    if (!g_getenv("ZENVEL_BARE_STAY"))
      gtk_main_quit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  trace("gtk_init");
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(static_cast<GtkWindow*>(static_cast<void*>(window)), 1100, 720);
  auto* view = webkit_web_view_new();
  gtk_container_add(static_cast<GtkContainer*>(static_cast<void*>(window)), view);
  g_signal_connect_data(view, "notify::title", reinterpret_cast<GCallback>(on_title), nullptr,
                        nullptr, GConnectFlags{});
  g_signal_connect_data(window, "destroy", reinterpret_cast<GCallback>(gtk_main_quit), nullptr,
                        nullptr, GConnectFlags{});
  g_signal_connect_data(view, "load-changed", reinterpret_cast<GCallback>(on_load_changed), nullptr,
                        nullptr, GConnectFlags{});
  webkit_web_view_load_html(static_cast<WebKitWebView*>(static_cast<void*>(view)), kPage,
                            "about:blank");
  gtk_widget_show_all(window);
  trace("window shown");
  gtk_main();
  return 0;
}
