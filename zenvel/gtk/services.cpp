/*
 * Connects each service that shows or reads something of GTK to its GTK presenter factory. The
 * webview service's set-up also places a WindowRegistry over the backend into the application's
 * state, so the other services can find it.
 */
#include "services.h"

#include <zenvel/builtins.h>
#include <zenvel/plugins.h>

#include "dialog.h"
#include "menu_gtk.h"
#include "menu_quit.h"
#include "services/dialog/dialog_service.h"
#include "services/menu/menu_service.h"
#include "services/process/process_service.h"
#include "services/webview/webview_service.h"
#include "services/window/window_service.h"
#include "webview_presenter.h"
#include "window_presenter.h"

namespace zenvel::gtk {

std::unique_ptr<Plugin> make_webview_service(std::shared_ptr<Backend> backend) {
  // The lambda keeps its own share of the backend. When the service is set up, it first places a
  // WindowRegistry over the backend into the application's state, and then makes the presenter.
  return webview::make_webview_service([backend](AppHandle& app) {
    app.manage<WindowRegistry>(backend);
    return make_webview_presenter(backend);
  });
}

}  // namespace zenvel::gtk

namespace zenvel::builtins {

std::unique_ptr<Plugin> menu() {
  return menu::make_menu_service(gtk::menu::make_gtk_presenter);
}

std::unique_ptr<Plugin> window() {
  return window::make_window_service(gtk::make_window_presenter);
}

}  // namespace zenvel::builtins

namespace zenvel::plugins {

std::unique_ptr<Plugin> dialog() {
  return dialog::make_dialog_service(gtk::make_dialog_presenter);
}

std::unique_ptr<Plugin> process() {
  // The process service is given end_application as its way to end the program with an exit code.
  return process::make_process_service(process::spawn_detached, gtk::end_application);
}

}  // namespace zenvel::plugins
