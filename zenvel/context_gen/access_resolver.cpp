/*
 * Checks permission manifests and resolves capabilities into an access table. For each capability,
 * resolve_access_table qualifies every permission reference, and Expander walks named sets down to
 * single permissions. It then files each permission's allowed and denied commands under a command
 * key with that capability's grant, and adds its scope entries to one scope per service.
 * check_manifest enforces the shape that the unchecked reads in resolve_access_table expect.
 */
#include "access_resolver.h"

#include <set>

namespace zenvel::context_gen {
namespace {

// permission points into the ManifestFiles passed in and is valid only while that map lives.
struct ResolvedPermission {
  std::string manifest;
  const Json* permission;
};

// Drops a leading "core:" only: "core:window" gives "window", and "fs" stays "fs".
std::string service_of(const std::string& manifest) {
  if (manifest.starts_with("core:"))
    return manifest.substr(5);
  return manifest;
}

// The app's own commands keep their bare name; others become "plugin:<service>|<command>", so
// "core:window" with "close" gives "plugin:window|close".
std::string command_key(const std::string& manifest, const std::string& command) {
  if (manifest == app_manifest_name)
    return command;
  return "plugin:" + service_of(manifest) + "|" + command;
}

// Returns the first entry of the list whose identifier matches, or null when the list key is
// absent.
const Json* find_by_identifier(const Json& manifest, const char* list,
                               const std::string& identifier) {
  if (!manifest.contains(list))
    return nullptr;
  for (const auto& entry : manifest[list]) {
    if (entry.value("identifier", "") == identifier)
      return &entry;
  }
  return nullptr;
}

// One Expander is made per capability, so active_ starts empty for each capability.
class Expander {
 public:
  explicit Expander(const ManifestFiles& manifests) : manifests_(manifests) {}

  // A reference as a capability or a set names it: "fs:default", "core:app:default", or a bare
  // name.
  Result<void> expand(const std::string& reference, const std::string& current,
                      std::vector<ResolvedPermission>& out) {
    // The split is at the last colon, so "core:app:default" gives manifest "core:app" and name
    // "default". A bare name stays in the current manifest.
    std::string manifest = current;
    std::string name = reference;
    if (auto colon = reference.rfind(':'); colon != std::string::npos) {
      manifest = reference.substr(0, colon);
      name = reference.substr(colon + 1);
    }
    auto found = manifests_.find(manifest);
    if (found == manifests_.end())
      return Error{"unknown permission manifest \"" + manifest + "\" in " + reference};
    std::string full = manifest + ":" + name;
    // active_ holds only the chain of sets being expanded right now, so a set that reappears
    // inside itself is a cycle. A set reached twice through sibling paths is expanded twice, and
    // out can then hold the same permission more than once.
    if (active_.contains(full))
      return Error{"permission set cycle through " + full};

    const Json* set = nullptr;
    // The name "default" always means the manifest's default set, never a permission with that
    // identifier.
    if (name == "default") {
      if (!found->second.contains("default"))
        return Error{"manifest " + manifest + " has no default set"};
      set = &found->second["default"];
    } else {
      set = find_by_identifier(found->second, "sets", name);
    }
    // Sets are searched before permissions, so when a set and a permission share an identifier,
    // the set wins.
    if (set != nullptr) {
      active_.insert(full);
      for (const auto& entry : (*set)["permissions"]) {
        // Entries of a set are resolved against this set's manifest, so bare names inside a
        // plugin's set stay in that plugin.
        ZENVEL_TRY(expand(entry.get<std::string>(), manifest, out));
      }
      active_.erase(full);
      return {};
    }
    if (const Json* permission = find_by_identifier(found->second, "permissions", name)) {
      out.push_back({manifest, permission});
      return {};
    }
    return Error{"unknown permission " + name + " in manifest " + manifest};
  }

 private:
  const ManifestFiles& manifests_;
  std::set<std::string> active_;
};

// A missing key gives an empty array; items must be strings, or get throws.
Json string_list(const Json& capability, const char* key) {
  Json list = Json::array();
  if (capability.contains(key)) {
    for (const auto& item : capability[key]) list.push_back(item.get<std::string>());
  }
  return list;
}

}  // namespace

Result<void> check_manifest(const std::string& name, const Json& manifest) {
  auto fail = [&](const std::string& what) { return Error{"manifest " + name + ": " + what}; };
  if (!manifest.is_object())
    return fail("not an object");
  // Only the four known top-level keys are accepted.
  for (const auto& [key, value] : manifest.items()) {
    if (key != "default" && key != "sets" && key != "permissions" && key != "scopeSchema") {
      return fail("unknown key " + key);
    }
  }
  // A set must hold an array of names under "permissions"; the names are checked for type here and
  // resolved only in Expander.
  auto check_set = [&](const Json& set) -> Result<void> {
    if (!set.is_object() || !set.contains("permissions") || !set["permissions"].is_array()) {
      return fail("a set without a permissions list");
    }
    for (const auto& entry : set["permissions"]) {
      if (!entry.is_string())
        return fail("a set entry that is not a name");
    }
    return {};
  };
  if (manifest.contains("default")) {
    ZENVEL_TRY(check_set(manifest["default"]));
  }
  if (manifest.contains("sets")) {
    for (const auto& set : manifest["sets"]) {
      if (!set.contains("identifier") || !set["identifier"].is_string())
        return fail("a set without identifier");
      ZENVEL_TRY(check_set(set));
    }
  }
  // The permissions list is required even when default and sets are present.
  if (!manifest.contains("permissions") || !manifest["permissions"].is_array())
    return fail("no permissions list");
  std::set<std::string> seen;
  for (const auto& permission : manifest["permissions"]) {
    if (!permission.contains("identifier") || !permission["identifier"].is_string()) {
      return fail("a permission without identifier");
    }
    std::string identifier = permission["identifier"].get<std::string>();
    // Identifiers must be unique within one manifest.
    if (!seen.insert(identifier).second)
      return fail("permission " + identifier + " twice");
    for (const auto& [key, value] : permission.items()) {
      if (key != "identifier" && key != "description" && key != "commands" && key != "scope" &&
          key != "platforms" && key != "version") {
        return fail("permission " + identifier + " has unknown key " + key);
      }
    }
    // Under commands and scope only allow and deny arrays are accepted; the types of their
    // elements are not checked here.
    for (const char* part : {"commands", "scope"}) {
      if (!permission.contains(part))
        continue;
      for (const auto& [key, value] : permission[part].items()) {
        if ((key != "allow" && key != "deny") || !value.is_array()) {
          return fail("permission " + identifier + ": " + part + "." + key +
                      " is not an allow or deny list");
        }
      }
    }
  }
  return {};
}

Result<Json> resolve_access_table(const ManifestFiles& manifests,
                                  const std::vector<Json>& capabilities) {
  // Json is ordered_json, which keeps insertion order, so the sorted command keys come from
  // std::map.
  std::map<std::string, Json> allowed;  // sorted keys
  std::map<std::string, Json> denied;
  Json global_scopes = Json::object();

  for (const auto& capability : capabilities) {
    std::string identifier = capability.value("identifier", "<unnamed capability>");
    // A capability with no origin counts as local.
    if (capability.value("origin", "local") != "local") {
      return Error{"capability " + identifier + ": only the local origin can be granted"};
    }
    Json windows = string_list(capability, "windows");
    Json webviews = string_list(capability, "webviews");
    if (windows.empty() && webviews.empty())
      return Error{"capability " + identifier + " names no window"};

    // One grant per capability, copied once for each command of each of its permissions.
    Json grant = Json::object();
    grant["windows"] = windows;
    grant["webviews"] = webviews;
    grant["origin"] = "local";

    Expander expander(manifests);
    std::vector<ResolvedPermission> permissions;
    for (const auto& reference : capability["permissions"]) {
      std::string text = reference.get<std::string>();
      // A reference with no colon belongs to the app manifest: "allow-x" becomes
      // "__app-acl__:allow-x".
      std::string qualified =
          text.find(':') == std::string::npos ? std::string(app_manifest_name) + ":" + text : text;
      if (auto expanded = expander.expand(qualified, app_manifest_name, permissions); !expanded) {
        return Error{"capability " + identifier + ": " + expanded.error().message};
      }
    }

    for (const auto& [manifest, permission] : permissions) {
      if (permission->contains("commands")) {
        const Json& commands = (*permission)["commands"];
        for (auto [list, table] : {std::pair{"allow", &allowed}, std::pair{"deny", &denied}}) {
          if (!commands.contains(list))
            continue;
          for (const auto& command : commands[list]) {
            (*table)[command_key(manifest, command.get<std::string>())].push_back(grant);
          }
        }
      }
      if (permission->contains("scope")) {
        // Scopes go into one bucket per service, not per capability, and "core:fs" and "fs" share
        // the bucket "fs".
        Json& scope = global_scopes[service_of(manifest)];
        // Both arrays are created on first use, so every service in globalScopes has both allow
        // and deny keys.
        if (!scope.contains("allow")) {
          scope["allow"] = Json::array();
          scope["deny"] = Json::array();
        }
        for (const char* list : {"allow", "deny"}) {
          if (!(*permission)["scope"].contains(list))
            continue;
          for (const auto& entry : (*permission)["scope"][list]) scope[list].push_back(entry);
        }
      }
    }
  }

  Json table = Json::object();
  auto as_object = [](const std::map<std::string, Json>& map) {
    Json object = Json::object();
    for (const auto& [key, grants] : map) object[key] = grants;
    return object;
  };
  table["allowedCommands"] = as_object(allowed);
  table["deniedCommands"] = as_object(denied);
  table["globalScopes"] = global_scopes;
  // True only when a manifest under app_manifest_name was supplied.
  table["hasAppManifest"] = manifests.contains(app_manifest_name);
  return table;
}

}  // namespace zenvel::context_gen
