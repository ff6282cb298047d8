#pragma once

// Resolves capabilities against the permission manifests into the access
// table the program carries. All data is JSON as read from the files.

#include <zenvel/result.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zenvel::context_gen {

using Json = nlohmann::ordered_json;

// The name under which the program's own manifest is known.
inline constexpr const char* app_manifest_name = "__app-acl__";

// Manifest name ("core", "core:window", "fs", "__app-acl__") to manifest.
using ManifestFiles = std::map<std::string, Json>;

// {"allowedCommands": {key: [grant...]}, "deniedCommands": {...},
//  "globalScopes": {service: {"allow": [...], "deny": [...]}},
//  "hasAppManifest": bool}; a grant is {"windows": [...], "webviews": [...],
//  "origin": "local"}. Command keys come out sorted.
Result<Json> resolve_access_table(const ManifestFiles& manifests,
                                  const std::vector<Json>& capabilities);

// Checks a manifest's shape: "default", "sets", "permissions" as this host writes them.
Result<void> check_manifest(const std::string& name, const Json& manifest);

}  // namespace zenvel::context_gen
