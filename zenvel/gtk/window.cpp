#include "window.h"

#include <chrono>
#include <cmath>

#include "address.h"
#include "start_trace.h"

namespace zenvel::gtk {
namespace {

template <typename T>
T* as(void* object) {
  return static_cast<T*>(object);
}

gint pixels(double value) {
  return static_cast<gint>(std::lround(value));
}

void set_icon(GtkWindow* window, const Image& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() < std::size_t{4} * icon.width * icon.height)
    return;
  GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_icon(window, pixbuf.get());
}

void apply_size(GtkWindow* window, const WindowSettings& options) {
  gtk_window_set_default_size(window, pixels(options.width), pixels(options.height));
  GdkGeometry geometry{};
  unsigned hints = 0;
  if (options.min_width || options.min_height) {
    geometry.min_width = pixels(options.min_width.value_or(0));
    geometry.min_height = pixels(options.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (options.max_width || options.max_height) {
    geometry.max_width = options.max_width ? pixels(*options.max_width) : G_MAXINT16;
    geometry.max_height = options.max_height ? pixels(*options.max_height) : G_MAXINT16;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0)
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// The height of a menu bar with one item, as the window's theme draws it.
int menu_bar_height() {
  auto bar = GObjectPtr<GtkWidget>::ref(gtk_menu_bar_new());
  gtk_menu_shell_append(as<GtkMenuShell>(bar.get()), gtk_menu_item_new_with_label("M"));
  gtk_widget_show_all(bar.get());
  int natural = 0;
  gtk_widget_get_preferred_height(bar.get(), nullptr, &natural);
  gtk_widget_destroy(bar.get());
  return natural;
}

}  // namespace

Window::Window(WebKitWebContext* context, const WindowSettings& options,
               const std::optional<Image>& icon, WebViewOptions view_options, PageCallSink calls,
               std::function<void(Window&)> on_destroyed)
    : label_(options.label), on_destroyed_(std::move(on_destroyed)) {
  window_ = GObjectPtr<GtkWidget>::ref(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* window = gtk_window();
  gtk_window_set_title(window, options.title.c_str());
  apply_size(window, options);
  gtk_window_set_resizable(window, options.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
  if (options.center)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (options.maximized)
    gtk_window_maximize(window);
  if (options.fullscreen)
    gtk_window_fullscreen(window);
  if (icon)
    set_icon(window, *icon);

  auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  menu_bar_box_ = GObjectPtr<GtkWidget>::ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // The page sets its menu bar once it runs, about when it draws its first frame: a web view
  // made smaller then draws that frame again at its new size, and the page jumps down. The
  // bar's room is kept from the start instead.
  gtk_widget_set_size_request(menu_bar_box_.get(), -1, menu_bar_height());
  gtk_box_pack_start(as<GtkBox>(column), menu_bar_box_.get(), FALSE, FALSE, 0);

  view_options.window_label = label_;
  web_view_ = std::make_unique<WebView>(context, std::move(view_options), std::move(calls));
  gtk_box_pack_start(as<GtkBox>(column), web_view_->widget(), TRUE, TRUE, 0);
  gtk_container_add(as<GtkContainer>(window), column);
  destroy_connection_ = SignalConnection(window_.get(), "destroy", &on_destroy, this);
  delete_connection_ = SignalConnection(window_.get(), "delete-event", &on_delete, this);

  web_view_->load(start_address(options.url));
  if (options.visible)
    show();
}

Window::~Window() {
  destroy_connection_.disconnect();
  delete_connection_.disconnect();
  if (!destroyed_)
    gtk_widget_destroy(window_.get());
}

GtkWindow* Window::gtk_window() const {
  return as<GtkWindow>(window_.get());
}

GtkBox* Window::menu_bar_container() const {
  return as<GtkBox>(menu_bar_box_.get());
}

void Window::show() {
  // An empty menu-bar box takes no room, so it is shown from the start.
  gtk_widget_show_all(window_.get());
  trace_start_step("window shown");
}

void Window::close() {
  if (!destroyed_)
    gtk_widget_destroy(window_.get());
}

void Window::close_after_farewell() {
  if (destroyed_) {
    return;
  }
  // A page that does not answer within a second is not waited for; one that does gets a few
  // seconds for the keys still on their way, which it takes one by one.
  constexpr PageFarewell::Waits waits{std::chrono::seconds(1), std::chrono::seconds(5)};
  web_view_->take_leave(waits, [this] { close(); });
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer self_data) {
  static_cast<Window*>(self_data)->close_after_farewell();
  return TRUE;
}

void Window::on_destroy(GtkWidget*, gpointer self_data) {
  auto& self = *static_cast<Window*>(self_data);
  if (self.destroyed_)
    return;
  self.destroyed_ = true;
  if (self.on_destroyed_)
    self.on_destroyed_(self);
}

}  // namespace zenvel::gtk
