/*
 * Keeps GTK's prefer-dark setting in step with the page's chosen scheme or, failing that, the
 * desktop's preference. The constructor records the toolkit's own value, then either fetches the
 * session bus asynchronously or goes straight to GNOME's interface settings. On the bus it
 * subscribes to the portal's SettingChanged signal and reads color-scheme once, falling back to
 * GSettings when the portal does not reply. Every source of a preference goes through
 * desktop_changed into apply. The async callbacks share one cancellable, cancelled in the
 * destructor so that no pending reply reaches a destroyed object.
 */
#include "toolkit_theme.h"

#include <gtk/gtk.h>

#include <string_view>

namespace zenvel::gtk {
namespace {

constexpr const char* prefer_dark_property = "gtk-application-prefer-dark-theme";
constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* portal_settings = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";
constexpr const char* gnome_interface = "org.gnome.desktop.interface";

// Reads the current value from the default GtkSettings, so it also reflects any value apply has
// set since.
bool toolkit_prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), prefer_dark_property, &dark, nullptr);
  return dark != FALSE;
}

// The portal's colour-scheme value: 1 dark, 2 light, anything else no preference.
std::optional<bool> portal_preference(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    return std::nullopt;
  }
  switch (g_variant_get_uint32(value)) {
    case 1:
      return true;
    case 2:
      return false;
    default:
      return std::nullopt;
  }
}

// Returns none for "default" or any other value, leaving the decision to toolkit_dark_.
std::optional<bool> gsettings_preference(GSettings* settings) {
  char* text = g_settings_get_string(settings, color_scheme_key);
  const std::string_view scheme = text ? text : "";
  std::optional<bool> dark;
  if (scheme == "prefer-dark") {
    dark = true;
  } else if (scheme == "prefer-light") {
    dark = false;
  }
  g_free(text);
  return dark;
}

// Without a session bus address GIO would start a bus of its own through
// X11 autolaunch, just to learn that no desktop answers on it.
bool session_bus_known() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    return true;
  }
  // With no address in the environment, looks for the usual bus socket in the user's runtime
  // folder.
  char* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  const bool present = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return present;
}

// Each async callback checks this before touching data, since a cancelled call may finish after
// the object is gone.
bool cancelled(const GError* error) {
  return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

// toolkit_dark_ is read before anything here writes the setting, so it keeps the toolkit's own
// starting value.
ToolkitTheme::ToolkitTheme()
    : toolkit_dark_(toolkit_prefers_dark()),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  if (!session_bus_known()) {
    follow_gsettings();
    return;
  }
  g_bus_get(
      G_BUS_TYPE_SESSION, cancellable_.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (cancelled(error)) {
          g_error_free(error);
          return;
        }
        auto* self = static_cast<ToolkitTheme*>(data);
        // No bus could be reached, so the GSettings key is the only desktop source left.
        if (!bus) {
          g_clear_error(&error);
          self->follow_gsettings();
          return;
        }
        self->read_portal(bus);
      },
      this);
}

ToolkitTheme::~ToolkitTheme() {
  // Cancelling makes any pending g_bus_get or ReadOne callback return early through cancelled()
  // instead of using this.
  g_cancellable_cancel(cancellable_.get());
  if (portal_subscription_ != 0) {
    g_dbus_connection_signal_unsubscribe(bus_.get(), portal_subscription_);
  }
}

void ToolkitTheme::choose(std::optional<window::Theme> theme) {
  chosen_ = theme;
  apply();
}

void ToolkitTheme::apply() {
  // A page choice wins, then the desktop, then the toolkit's start value: with no choice, no
  // desktop preference and toolkit_dark_ true, the result is dark.
  const bool dark = chosen_ ? *chosen_ == window::Theme::dark : desktop_dark_.value_or(toolkit_dark_);
  // Setting the same value again would still wake every listener of the property.
  if (dark != toolkit_prefers_dark()) {
    g_object_set(gtk_settings_get_default(), prefer_dark_property, dark ? TRUE : FALSE, nullptr);
  }
}

void ToolkitTheme::desktop_changed(std::optional<bool> dark) {
  desktop_dark_ = dark;
  apply();
}

void ToolkitTheme::read_portal(GDBusConnection* bus) {
  // Takes the reference g_bus_get_finish returned, keeping the connection alive for the
  // subscription.
  bus_ = GObjectPtr<GDBusConnection>::adopt(bus);
  // Subscribing before ReadOne means a change made while the call is pending is still seen.
  portal_subscription_ = g_dbus_connection_signal_subscribe(
      bus, portal_name, portal_settings, "SettingChanged", portal_path, appearance,
      G_DBUS_SIGNAL_FLAGS_NONE, &ToolkitTheme::on_portal_signal, this, nullptr);
  g_dbus_connection_call(
      bus, portal_name, portal_path, portal_settings, "ReadOne",
      g_variant_new("(ss)", appearance, color_scheme_key), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (cancelled(error)) {
          g_error_free(error);
          return;
        }
        auto* self = static_cast<ToolkitTheme*>(data);
        if (!reply) {
          // No portal on this desktop, or one without the appearance settings.
          g_clear_error(&error);
          // The subscription is dropped and zeroed, so the destructor does not unsubscribe it a
          // second time.
          g_dbus_connection_signal_unsubscribe(self->bus_.get(), self->portal_subscription_);
          self->portal_subscription_ = 0;
          self->follow_gsettings();
          return;
        }
        GVariant* value = nullptr;
        // The unboxed value is a new reference, released after it is interpreted.
        g_variant_get(reply, "(v)", &value);
        self->desktop_changed(portal_preference(value));
        g_variant_unref(value);
        g_variant_unref(reply);
      },
      this);
}

void ToolkitTheme::on_portal_signal(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer self) {
  const char* group = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The &s strings borrow from parameters and need no freeing; value is a new reference, released
  // below.
  g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
  if (std::string_view(group) == appearance && std::string_view(key) == color_scheme_key) {
    static_cast<ToolkitTheme*>(self)->desktop_changed(portal_preference(value));
  }
  g_variant_unref(value);
}

void ToolkitTheme::follow_gsettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // The recursive lookup also finds schemas installed in parent sources; a missing schema leaves
  // the desktop preference unset.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, gnome_interface, TRUE) : nullptr;
  if (!schema) {
    return;
  }
  // Desktops before the dark style preference have the schema without the key.
  if (g_settings_schema_has_key(schema, color_scheme_key)) {
    gsettings_ = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema, nullptr, nullptr));
    // The detailed signal fires only for the color-scheme key, not for other interface settings.
    gsettings_changed_ = SignalConnection(gsettings_.get(), "changed::color-scheme",
                                          &ToolkitTheme::on_gsettings_changed, this);
    // Reads the current value once, since the signal reports only later changes.
    desktop_changed(gsettings_preference(gsettings_.get()));
  }
  g_settings_schema_unref(schema);
}

void ToolkitTheme::on_gsettings_changed(GSettings* settings, const char*, gpointer self) {
  static_cast<ToolkitTheme*>(self)->desktop_changed(gsettings_preference(settings));
}

}  // namespace zenvel::gtk
