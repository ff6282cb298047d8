#pragma once

// The colour scheme of the toolkit's own parts (menu bars, pop-up menus,
// message dialogs, file choosers): the page's choice, or the desktop's dark
// style preference, followed live, while the page leaves it to the desktop.
// The web view derives the page's "prefers-color-scheme" from the same
// toolkit setting, so a page that follows the system sees what is applied here.

#include <gio/gio.h>

#include <memory>
#include <optional>

#include "gobject_ptr.h"
#include "services/window/window_service.h"
#include "signal.h"

namespace zenvel::gtk {

class ToolkitTheme {
 public:
  // Starts following the desktop's preference on the default GtkSettings;
  // call on the main thread after gtk_init.
  ToolkitTheme();
  ToolkitTheme(const ToolkitTheme&) = delete;
  ToolkitTheme& operator=(const ToolkitTheme&) = delete;
  ~ToolkitTheme();

  // The page's scheme; none follows the desktop's.
  void choose(std::optional<window::Theme> theme);

  // What the desktop asks for now: true dark, false light, none no preference.
  [[nodiscard]] std::optional<bool> desktop_prefers_dark() const { return desktop_dark_; }

 private:
  void apply();
  void desktop_changed(std::optional<bool> dark);
  void read_portal(GDBusConnection* bus);
  void follow_gsettings();

  static void on_portal_signal(GDBusConnection*, const char*, const char*, const char*,
                               const char* signal, GVariant* parameters, gpointer self);
  static void on_gsettings_changed(GSettings*, const char* key, gpointer self);

  std::optional<window::Theme> chosen_;
  std::optional<bool> desktop_dark_;
  // The toolkit's own setting before any change of ours (a settings.ini or
  // the X settings), the answer while the desktop states no preference.
  bool toolkit_dark_ = false;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  guint portal_subscription_ = 0;
  GObjectPtr<GSettings> gsettings_;
  SignalConnection gsettings_changed_;
};

}  // namespace zenvel::gtk
