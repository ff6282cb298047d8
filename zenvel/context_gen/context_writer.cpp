/*
 * Generates the C++ header and source for the application context. Its inputs are the
 * configuration JSON, the permission manifests, the resolved access table, the compressed page
 * files and the window icon. write_context_source writes the header text directly. The source
 * holds byte arrays, helper functions and the make_manifests and make_access_table functions in an
 * anonymous namespace, then generated_asset_table and generated_context_new in the requested
 * namespace. config_code and window_code turn configuration keys into assignments on a local
 * ApplicationConfig named config, checking each window option against window_keys. Bad option
 * types come back as Result errors, while missing required keys throw from Json::at.
 */
#include "context_writer.h"

#include <set>
#include <string_view>

#include "source_text.h"

namespace zenvel::context_gen {
namespace {

// Tells window_code which JSON type to demand and how to write the value; optional kinds are
// checked and written exactly like their plain kinds.
enum class Kind {
  text,
  optional_text,
  number,
  optional_number,
  flag,
  optional_flag,
  json,
  title_bar,
  scroll_bar
};

struct WindowKey {
  std::string_view key;
  Kind kind;
};

// The only keys a window object may hold; each sets the field named by snake_case of the key, so
// "minWidth" sets min_width.
constexpr WindowKey window_keys[] = {
    {"label", Kind::text},
    {"url", Kind::text},
    {"title", Kind::text},
    {"width", Kind::number},
    {"height", Kind::number},
    {"x", Kind::optional_number},
    {"y", Kind::optional_number},
    {"minWidth", Kind::optional_number},
    {"minHeight", Kind::optional_number},
    {"maxWidth", Kind::optional_number},
    {"maxHeight", Kind::optional_number},
    {"create", Kind::flag},
    {"dragDropEnabled", Kind::flag},
    {"resizable", Kind::flag},
    {"maximizable", Kind::flag},
    {"minimizable", Kind::flag},
    {"closable", Kind::flag},
    {"focus", Kind::flag},
    {"focusable", Kind::flag},
    {"visible", Kind::flag},
    {"decorations", Kind::flag},
    {"shadow", Kind::flag},
    {"allowLinkPreview", Kind::flag},
    {"javascriptDisabled", Kind::flag},
    {"center", Kind::flag},
    {"fullscreen", Kind::flag},
    {"transparent", Kind::flag},
    {"maximized", Kind::flag},
    {"alwaysOnBottom", Kind::flag},
    {"alwaysOnTop", Kind::flag},
    {"visibleOnAllWorkspaces", Kind::flag},
    {"contentProtected", Kind::flag},
    {"skipTaskbar", Kind::flag},
    {"hiddenTitle", Kind::flag},
    {"acceptFirstMouse", Kind::flag},
    {"incognito", Kind::flag},
    {"zoomHotkeysEnabled", Kind::flag},
    {"browserExtensionsEnabled", Kind::flag},
    {"useHttpsScheme", Kind::flag},
    {"disableInputAccessoryView", Kind::flag},
    {"preventOverflow", Kind::optional_flag},
    {"devtools", Kind::optional_flag},
    {"backgroundThrottling", Kind::optional_flag},
    {"userAgent", Kind::optional_text},
    {"windowClassname", Kind::optional_text},
    {"theme", Kind::optional_text},
    {"tabbingIdentifier", Kind::optional_text},
    {"additionalBrowserArgs", Kind::optional_text},
    {"parent", Kind::optional_text},
    {"proxyUrl", Kind::optional_text},
    {"backgroundColor", Kind::optional_text},
    {"dataDirectory", Kind::optional_text},
    {"dataStoreIdentifier", Kind::optional_text},
    {"trafficLightPosition", Kind::json},
    {"windowEffects", Kind::json},
    {"titleBarStyle", Kind::title_bar},
    {"scrollBarStyle", Kind::scroll_bar},
};

// Each ASCII capital becomes '_' plus its lower case: "visibleOnAllWorkspaces" gives
// "visible_on_all_workspaces". A leading capital would give a leading underscore, but every key
// used here starts in lower case.
std::string snake_case(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Writes a brace list of string literals, "{}" when empty; every item must be a JSON string or get
// throws.
std::string text_list(const Json& list) {
  std::string out = "{";
  bool first = true;
  for (const auto& item : list) {
    out += (first ? "" : ", ") + cpp_string(item.get<std::string>());
    first = false;
  }
  return out + "}";
}

// Same as text_list, but each item is written as a JSON literal through cpp_json.
std::string json_list(const Json& list) {
  std::string out = "{";
  bool first = true;
  for (const auto& item : list) {
    out += (first ? "" : ", ") + cpp_json(item);
    first = false;
  }
  return out + "}";
}

// Each window becomes a local named window_<index>, so config_code counts index from 0 to keep the
// names distinct within one function.
Result<std::string> window_code(const Json& window, std::size_t index) {
  std::string name = "window_" + std::to_string(index);
  std::string out = "  zenvel::WindowSettings " + name + ";\n";
  for (const auto& [key, value] : window.items()) {
    const WindowKey* known = nullptr;
    // Keys in window_keys are unique, so the last match is the only match.
    for (const auto& candidate : window_keys) {
      if (candidate.key == key)
        known = &candidate;
    }
    if (known == nullptr)
      return Error{"unknown window option " + key};
    std::string field = name + "." + snake_case(key) + " = ";
    auto bad = [&] { return Error{"window option " + key + " has the wrong type"}; };
    switch (known->kind) {
      case Kind::text:
      case Kind::optional_text:
        if (!value.is_string())
          return bad();
        // Required and optional text are both wrapped in an explicit std::string.
        out += "  " + field + "std::string(" + cpp_string(value.get<std::string>()) + ");\n";
        break;
      case Kind::number:
      case Kind::optional_number:
        if (!value.is_number())
          return bad();
        // Every number is read as a double and written through cpp_double, whole numbers included.
        out += "  " + field + cpp_double(value.get<double>()) + ";\n";
        break;
      case Kind::flag:
      case Kind::optional_flag:
        if (!value.is_boolean())
          return bad();
        out += "  " + field + (value.get<bool>() ? "true" : "false") + ";\n";
        break;
      // JSON options are copied as-is, with no type check.
      case Kind::json:
        out += "  " + field + cpp_json(value) + ";\n";
        break;
      case Kind::title_bar: {
        // A non-string value makes get throw rather than return bad(). The three accepted names
        // are written unchanged as enumerators, so "overlay" gives zenvel::TitleBarStyle::overlay.
        std::string style = value.get<std::string>();
        if (style != "visible" && style != "transparent" && style != "overlay")
          return bad();
        out += "  " + field + "zenvel::TitleBarStyle::" + style + ";\n";
        break;
      }
      case Kind::scroll_bar: {
        std::string style = value.get<std::string>();
        if (style != "default" && style != "fluentOverlay")
          return bad();
        // The names are mapped: "default" gives standard, and "fluentOverlay" gives
        // fluent_overlay.
        out += "  " + field +
               "zenvel::ScrollBarStyle::" + (style == "default" ? "standard" : "fluent_overlay") +
               ";\n";
        break;
      }
    }
  }
  // Windows are pushed in file order, so the first window in the configuration is
  // config.windows[0].
  out += "  config.windows.push_back(std::move(" + name + "));\n";
  return out;
}

// product, windows, build and bundle are required through at; security and plugins may be missing.
Result<std::string> config_code(const Json& config) {
  std::string out;
  const Json& product = config.at("product");
  out += "  config.product_name = " + cpp_string(product.at("name").get<std::string>()) + ";\n";
  out += "  config.version = " + cpp_string(product.at("version").get<std::string>()) + ";\n";
  out += "  config.identifier = " + cpp_string(product.at("identifier").get<std::string>()) + ";\n";
  std::size_t index = 0;
  for (const auto& window : config.at("windows")) {
    // ZENVEL_TRY yields the window code or returns the first window error from config_code.
    out += ZENVEL_TRY(window_code(window, index++));
  }
  const Json& security = config.value("security", Json::object());
  // A null policy counts as absent, and no assignment is written.
  if (security.contains("contentSecurityPolicy") && !security["contentSecurityPolicy"].is_null()) {
    out += "  config.security.content_security_policy = std::string(" +
           cpp_string(security["contentSecurityPolicy"].get<std::string>()) + ");\n";
  }
  // Both security flags are always written and default to false when missing.
  out += std::string("  config.security.freeze_prototype = ") +
         (security.value("freezePrototype", false) ? "true" : "false") + ";\n";
  out += std::string("  config.security.asset_protocol = ") +
         (security.value("assetProtocol", false) ? "true" : "false") + ";\n";

  const Json& build = config.at("build");
  out +=
      "  config.build.frontend_dist = " + cpp_string(build.at("frontendDist").get<std::string>()) +
      ";\n";
  if (build.contains("devUrl") && !build["devUrl"].is_null()) {
    out += "  config.build.dev_url = std::string(" +
           cpp_string(build["devUrl"].get<std::string>()) + ");\n";
  }
  // features defaults to an empty list.
  out += "  config.build.features = " + text_list(build.value("features", Json::array())) + ";\n";

  const Json& bundle = config.at("bundle");
  out += "  config.bundle.icons = " + text_list(bundle.at("icons")) + ";\n";
  // A missing webviewRuntime counts as "system", which writes nothing; an object with "fixed"
  // writes that folder. Anything else, including an object without "fixed", is an error.
  const Json runtime = bundle.value("webviewRuntime", Json("system"));
  if (runtime.is_object() && runtime.contains("fixed")) {
    out += "  config.bundle.fixed_webview_runtime = std::string(" +
           cpp_string(runtime["fixed"].get<std::string>()) + ");\n";
  } else if (runtime != "system") {
    return Error{"bundle.webviewRuntime is \"system\" or {\"fixed\": <folder>}"};
  }
  // Written only when present: "shortDescription" becomes config.bundle.short_description.
  for (const char* key :
       {"publisher", "copyright", "category", "shortDescription", "longDescription"}) {
    if (bundle.contains(key)) {
      out += "  config.bundle." + snake_case(key) + " = std::string(" +
             cpp_string(bundle[key].get<std::string>()) + ");\n";
    }
  }
  if (bundle.contains("resources"))
    out += "  config.bundle.resources = " + text_list(bundle["resources"]) + ";\n";

  // Each plugin's settings become one JSON literal keyed by service, in the order the file lists
  // them.
  const Json plugins = config.value("plugins", Json::object());
  for (const auto& [service, settings] : plugins.items()) {
    out += "  config.plugins.emplace(" + cpp_string(service) + ", " + cpp_json(settings) + ");\n";
  }
  return out;
}

// Gives the C++ text of an optional string: std::nullopt when the key is missing.
std::string optional_text(const Json& object, const char* key) {
  if (!object.contains(key))
    return "std::nullopt";
  return "std::string(" + cpp_string(object[key].get<std::string>()) + ")";
}

// A missing description is written as an empty string; the permission names are written as they
// are, not resolved.
std::string permission_set_code(const std::string& identifier, const Json& set) {
  return "zenvel::PermissionSet{" + cpp_string(identifier) + ", " +
         cpp_string(set.value("description", "")) + ", " + text_list(set["permissions"]) + "}";
}

// Each manifest is written in its own brace block, so the local names manifest and permission can
// repeat; manifests come out in std::map key order.
std::string manifests_code(const ManifestFiles& manifests) {
  std::string out =
      "zenvel::AccessManifests make_manifests() {\n  zenvel::AccessManifests manifests;\n";
  for (const auto& [name, manifest] : manifests) {
    out += "  {\n    zenvel::AccessManifest& manifest = manifests[" + cpp_string(name) + "];\n";
    if (manifest.contains("default")) {
      out += "    manifest.default_set = " + permission_set_code("default", manifest["default"]) +
             ";\n";
    }
    for (const auto& set : manifest.value("sets", Json::array())) {
      std::string identifier = set["identifier"].get<std::string>();
      out += "    manifest.sets.emplace(" + cpp_string(identifier) + ", " +
             permission_set_code(identifier, set) + ");\n";
    }
    if (manifest.contains("scopeSchema"))
      out += "    manifest.scope_schema = " + cpp_json(manifest["scopeSchema"]) + ";\n";
    // Each permission is filled in a nested block and moved into manifest.permissions under its
    // identifier.
    for (const auto& permission : manifest["permissions"]) {
      std::string identifier = permission["identifier"].get<std::string>();
      // A permission with no commands gets empty allow and deny lists.
      const Json commands = permission.value("commands", Json::object());
      out += "    {\n      zenvel::AccessPermission permission;\n";
      out += "      permission.identifier = " + cpp_string(identifier) + ";\n";
      out += "      permission.description = " + optional_text(permission, "description") + ";\n";
      out +=
          "      permission.commands_allow = " + text_list(commands.value("allow", Json::array())) +
          ";\n";
      out +=
          "      permission.commands_deny = " + text_list(commands.value("deny", Json::array())) +
          ";\n";
      // Scope lists are written only when the permission has a scope; the
      // std::vector<zenvel::ScopeValue> prefix gives the brace list a type.
      if (permission.contains("scope")) {
        const Json& scope = permission["scope"];
        out += "      permission.scope_allow = std::vector<zenvel::ScopeValue>" +
               json_list(scope.value("allow", Json::array())) + ";\n";
        out += "      permission.scope_deny = std::vector<zenvel::ScopeValue>" +
               json_list(scope.value("deny", Json::array())) + ";\n";
      }
      if (permission.contains("platforms")) {
        out += "      permission.platforms = std::vector<std::string>" +
               text_list(permission["platforms"]) + ";\n";
      }
      if (permission.contains("version")) {
        // The version must be an unsigned JSON integer and is written as a std::uint64_t literal.
        out += "      permission.version = std::uint64_t{" +
               std::to_string(permission["version"].get<std::uint64_t>()) + "u};\n";
      }
      out +=
          "      manifest.permissions.emplace(permission.identifier, std::move(permission));\n    "
          "}\n";
    }
    out += "  }\n";
  }
  return out + "  return manifests;\n}\n";
}

std::string table_code(const Json& table) {
  // Grants are all alike here; each distinct one becomes a helper call.
  std::string out =
      "zenvel::ResolvedAccessTable make_access_table() {\n  zenvel::ResolvedAccessTable table;\n";
  // Each grant becomes a call to the grant helper written into the source; origin is not passed
  // because the helper always sets it to local.
  auto grant_code = [](const Json& grant) {
    return "grant(" + text_list(grant["windows"]) + ", " + text_list(grant["webviews"]) + ")";
  };
  for (auto [key, field] : {std::pair{"allowedCommands", "allowed_commands"},
                            std::pair{"deniedCommands", "denied_commands"}}) {
    // Keys come out in the table's order, which resolve_access_table sorts; duplicate grants are
    // written as they are.
    for (const auto& [command, grants] : table[key].items()) {
      out += std::string("  table.") + field + "[" + cpp_string(command) + "] = {";
      bool first = true;
      for (const auto& grant : grants) {
        out += (first ? "" : ", ") + grant_code(grant);
        first = false;
      }
      out += "};\n";
    }
  }
  // Relies on every scope holding both allow and deny, as resolve_access_table creates them.
  for (const auto& [service, scope] : table["globalScopes"].items()) {
    out += "  table.global_scopes[" + cpp_string(service) +
           "] = zenvel::GrantedScope{std::vector<zenvel::ScopeValue>" + json_list(scope["allow"]) +
           ", std::vector<zenvel::ScopeValue>" + json_list(scope["deny"]) + "};\n";
  }
  // get<bool> throws if hasAppManifest is missing or not a boolean.
  out += std::string("  table.has_app_manifest = ") +
         (table["hasAppManifest"].get<bool>() ? "true" : "false") + ";\n";
  return out + "  return table;\n}\n";
}

}  // namespace

Result<GeneratedSource> write_context_source(const ContextInputs& inputs) {
  GeneratedSource generated;
  const std::string& ns = inputs.cpp_namespace;
  generated.header =
      "// Generated by zenvel-context-gen from config/, the permission manifests and the page build.\n"
      "#pragma once\n\n#include <zenvel/assets.h>\n#include <zenvel/context.h>\n\nnamespace " +
      ns +
      " {\n\n"
      "// The page's files (Brotli) and the script hashes, as the build embedded them.\n"
      "zenvel::EmbeddedAssetTable generated_asset_table();\n\n"
      "// The application context of the compiled-in configuration, around the given assets.\n"
      "zenvel::ApplicationContext generated_context_new(zenvel::EmbeddedAssetTable assets);\n\n}  "
      "// namespace " +
      ns + "\n";

  // A configuration error returns before any source text is built; table_code cannot fail.
  const std::string config = ZENVEL_TRY(config_code(inputs.config));
  const std::string table = table_code(inputs.access_table);

  const Json& product = inputs.config.at("product");
  std::string& out = generated.source;
  out +=
      "// Generated by zenvel-context-gen from config/, the permission manifests and the page build.\n";
  out +=
      "#include \"generated_context.h\"\n\n#include <cstdint>\n#include <optional>\n#include "
      "<string>\n"
      "#include <span>\n#include <utility>\n#include <vector>\n\n#include "
      "<zenvel/runtime.h>\n\nnamespace {\n\n";
  std::size_t index = 0;
  // Page files are numbered page_file_0, page_file_1 and so on, in input order; the loop below
  // resets index to refer to the same arrays, so both loops must walk page_files the same way.
  for (const auto& file : inputs.page_files) {
    out += "// " + file.key + "\nconst char page_file_" + std::to_string(index++) + "[] =\n" +
           cpp_bytes(file.compressed) + ";\n\n";
  }
  out += "const char window_icon_rgba[] =\n" + cpp_bytes(inputs.window_icon) + ";\n\n";
  // The N - 1 drops the NUL that ends every string literal: an array with N = 4 gives a 3-byte
  // span.
  out +=
      "// The arrays end in the literal's NUL, which is not part of the data.\n"
      "template <std::size_t N>\n"
      "std::span<const std::uint8_t> bytes_of(const char (&text)[N]) {\n"
      "  return {reinterpret_cast<const std::uint8_t*>(text), N - 1};\n}\n\n";
  // label_pattern calls fatal on a pattern that fails to compile, and this runs while the context
  // is being built.
  out +=
      "zenvel::WindowLabelPattern label_pattern(std::string_view text) {\n"
      "  auto pattern = zenvel::WindowLabelPattern::compile(text);\n"
      "  if (!pattern) zenvel::fatal(pattern.error().message);\n"
      "  return std::move(pattern).value();\n}\n\n"
      "zenvel::CommandGrant grant(std::vector<std::string_view> windows, "
      "std::vector<std::string_view> webviews) {\n"
      "  zenvel::CommandGrant result;\n"
      "  for (auto window : windows) result.windows.push_back(label_pattern(window));\n"
      "  for (auto webview : webviews) result.webviews.push_back(label_pattern(webview));\n"
      "  result.origin = zenvel::CallOrigin::local;\n  return result;\n}\n\n";
  // The manifest and table builders stay inside the anonymous namespace and are reached only
  // through generated_context_new.
  out += manifests_code(inputs.manifests) + "\n" + table + "\n}  // namespace\n\n";
  out += "namespace " + ns + " {\n\n";
  out +=
      "zenvel::EmbeddedAssetTable generated_asset_table() {\n  zenvel::EmbeddedAssetTable table;\n";
  index = 0;
  for (const auto& file : inputs.page_files) {
    out += "  table.assets.emplace(" + cpp_string(file.key) + ", bytes_of(page_file_" +
           std::to_string(index++) + "));\n";
  }
  for (const auto& hash : inputs.script_hashes) {
    out += "  table.global_script_hashes.emplace_back(" + cpp_string(hash) + ");\n";
  }
  out += "  return table;\n}\n\n";

  out += "zenvel::ApplicationContext generated_context_new(zenvel::EmbeddedAssetTable assets) {\n";
  // The config text is spliced in right after the declaration of config, the name every generated
  // assignment uses.
  out += "  zenvel::ApplicationConfig config;\n" + config;
  out += "  auto provider = zenvel::make_embedded_asset_provider(std::move(assets));\n";
  // The version string is parsed only when the program runs; an invalid one ends it through fatal.
  out += "  auto version = zenvel::SemVer::parse(" +
         cpp_string(product.at("version").get<std::string>()) + ");\n";
  out += "  if (!version) zenvel::fatal(version.error().message);\n";
  // Missing authors and description are written as empty strings.
  out += "  zenvel::PackageDescription package{" +
         cpp_string(product.at("name").get<std::string>()) + ", std::move(version).value(), " +
         cpp_string(product.value("authors", "")) + ", " +
         cpp_string(product.value("description", "")) + ", " + cpp_string(inputs.package_name) +
         "};\n";
  out += "  zenvel::AccessAuthority authority(make_manifests(), make_access_table());\n";
  std::string size = std::to_string(inputs.window_icon_size);
  // The icon size is used for both width and height.
  out += "  zenvel::Image icon{bytes_of(window_icon_rgba), " + size + ", " + size + "};\n";
  out +=
      "  return zenvel::ApplicationContext{std::move(config), std::move(package), icon, "
      "std::move(authority),\n"
      "                                    std::move(provider)};\n}\n\n}  // namespace " +
      ns + "\n";
  return generated;
}

}  // namespace zenvel::context_gen
