#pragma once

// The configuration record the build compiles into the program. Every field
// not set by the program's configuration holds the host's default.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zenvel {

enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard, fluent_overlay };

struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // a page file of the asset table
  std::string title = "Zenvel";
  double width = 800;
  double height = 600;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;

  bool create = true;
  bool drag_drop_enabled = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool allow_link_preview = true;
  bool javascript_disabled = false;

  bool center = false;
  bool fullscreen = false;
  bool transparent = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool disable_input_accessory_view = false;

  std::optional<bool> prevent_overflow;
  std::optional<bool> devtools;
  std::optional<bool> background_throttling;
  std::optional<std::string> user_agent;
  std::optional<std::string> window_classname;
  std::optional<std::string> theme;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> background_color;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  std::optional<nlohmann::json> traffic_light_position;
  std::optional<nlohmann::json> window_effects;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;  // none: no policy at all
  bool freeze_prototype = false;
  bool asset_protocol = false;  // no scheme through which pages load local files
};

struct BuildConfig {
  std::string frontend_dist;           // relative to the configuration's folder
  std::optional<std::string> dev_url;  // the page's development server
  std::vector<std::string> features;
};

struct BundleConfig {
  std::vector<std::string> icons;
  // Set only for a web-view runtime shipped next to the executable.
  std::optional<std::string> fixed_webview_runtime;
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::vector<std::string> resources;
};

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the web view's data folder
  std::vector<WindowSettings> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  // Service name to that service's settings, read by the service at set-up.
  std::map<std::string, nlohmann::json, std::less<>> plugins;
};

}  // namespace zenvel
