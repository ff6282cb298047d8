#pragma once

// Access control: the permission manifests, the access table resolved from
// the capability at build time, and the authority that checks every call
// (command key, window label, web view label, origin) before routing.

#include <zenvel/result.h>

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel {

// Local: a page served by the host itself ("zenvel://localhost/..."). Every
// other page is remote. Grants of this host only ever name the local origin.
enum class CallOrigin { local, remote };

// A label glob: "*" matches any run of characters, "?" one character,
// everything else itself. Labels and patterns use [A-Za-z0-9-_/:] only.
class WindowLabelPattern {
 public:
  static Result<WindowLabelPattern> compile(std::string_view glob);
  [[nodiscard]] bool matches(std::string_view label) const;
  [[nodiscard]] const std::string& text() const { return glob_; }

 private:
  explicit WindowLabelPattern(std::string glob) : glob_(std::move(glob)) {}
  std::string glob_;
};

// One reason a command may be called. A grant applies when a window pattern
// matches the calling window or a web view pattern matches the calling web
// view, and the call comes from the grant's origin.
struct CommandGrant {
  std::vector<WindowLabelPattern> windows;
  std::vector<WindowLabelPattern> webviews;
  CallOrigin origin = CallOrigin::local;
};

// A scope entry: a JSON object with one key, e.g. {"path": "$HOME/**"} or
// {"url": "https://*"}.
using ScopeValue = nlohmann::json;

struct GrantedScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct ResolvedAccessTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_commands;
  // Service name ("fs", "opener") to the scope its service applies to every call.
  std::map<std::string, GrantedScope, std::less<>> global_scopes;
  // True: the program's own commands pass only through grants of its manifest.
  bool has_app_manifest = false;
};

struct AccessPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Permission or set names; "name" is in the same manifest, "other:name" in
  // the manifest "other".
  std::vector<std::string> permissions;
};

struct AccessManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionSet, std::less<>> sets;
  std::optional<nlohmann::json> scope_schema;
  std::map<std::string, AccessPermission, std::less<>> permissions;
};

// Manifest name ("core:window", "fs", "__app-acl__") to manifest.
using AccessManifests = std::map<std::string, AccessManifest, std::less<>>;

// The key of a service command: "plugin:" + service + "|" + command.
[[nodiscard]] std::string plugin_command_key(std::string_view service, std::string_view command);

struct CallSite {
  std::string_view command;  // the full key, e.g. "plugin:fs|read_text_file"
  std::string_view window_label;
  std::string_view webview_label;
  CallOrigin origin = CallOrigin::remote;
};

// Read-only after construction; safe to use from any thread.
class AccessAuthority {
 public:
  AccessAuthority(AccessManifests manifests, ResolvedAccessTable table);

  // The grants that let the call through, or the refusal text, which names
  // the command, the window, the web view and the origin.
  [[nodiscard]] Result<std::vector<const CommandGrant*>> check(const CallSite& call) const;

  [[nodiscard]] const ResolvedAccessTable& table() const { return table_; }
  [[nodiscard]] const AccessManifests& manifests() const { return manifests_; }

 private:
  AccessManifests manifests_;
  ResolvedAccessTable table_;
};

}  // namespace zenvel
