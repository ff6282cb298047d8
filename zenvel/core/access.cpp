/*
 * Decides whether a page may run a command, using a resolved access table of allowed and denied
 * grants per command. A grant applies only to calls of its own origin whose window or webview
 * label matches one of its glob patterns. Any applying deny outweighs every allow.
 */
#include <zenvel/access.h>

#include <algorithm>

#include "core/glob.h"

namespace zenvel {
namespace {

// Characters a label may hold; patterns may also hold * and ?.
bool label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '/' || c == ':';
}

bool grant_applies(const CommandGrant& grant, const CallSite& call) {
  if (grant.origin != call.origin)
    return false;
  auto matches = [](const std::vector<WindowLabelPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const WindowLabelPattern& pattern) { return pattern.matches(label); });
  };
  // A match in either list is enough, so a grant with both lists empty never applies.
  return matches(grant.windows, call.window_label) || matches(grant.webviews, call.webview_label);
}

// For a local call on window main and webview main this reads: on window "main", webview "main"
// from a local origin.
std::string call_description(const CallSite& call) {
  std::string text = " on window \"";
  text.append(call.window_label)
      .append("\", webview \"")
      .append(call.webview_label)
      .append("\" from a ");
  text.append(call.origin == CallOrigin::local ? "local" : "remote").append(" origin");
  return text;
}

}  // namespace

Result<WindowLabelPattern> WindowLabelPattern::compile(std::string_view glob) {
  if (glob.empty())
    return Error{"empty window label pattern"};
  for (char c : glob) {
    if (!label_character(c) && c != '*' && c != '?') {
      return Error{"invalid character in window label pattern \"" + std::string(glob) + "\""};
    }
  }
  return WindowLabelPattern(std::string(glob));
}

bool WindowLabelPattern::matches(std::string_view label) const {
  return detail::glob_matches(glob_, label, true);
}

// For service fs and command read the key is plugin:fs|read, the form that dispatch splits apart
// again.
std::string plugin_command_key(std::string_view service, std::string_view command) {
  std::string key = "plugin:";
  key.append(service).append("|").append(command);
  return key;
}

AccessAuthority::AccessAuthority(AccessManifests manifests, ResolvedAccessTable table)
    : manifests_(std::move(manifests)), table_(std::move(table)) {}

// Returns the grants that apply as pointers into the table, valid only while this authority lives;
// an empty list means the command needed no grant.
Result<std::vector<const CommandGrant*>> AccessAuthority::check(const CallSite& call) const {
  std::string command(call.command);
  if (auto denied = table_.denied_commands.find(call.command);
      denied != table_.denied_commands.end()) {
    for (const auto& grant : denied->second) {
      if (grant_applies(grant, call))
        return Error{"Command " + command + " denied" + call_description(call)};
    }
  }

  auto allowed = table_.allowed_commands.find(call.command);
  if (allowed == table_.allowed_commands.end()) {
    // Without a manifest of its own the program's commands need no grant.
    if (!table_.has_app_manifest && !call.command.starts_with("plugin:")) {
      return std::vector<const CommandGrant*>{};
    }
    return Error{"Command " + command + " not allowed by the access table"};
  }

  std::vector<const CommandGrant*> grants;
  for (const auto& grant : allowed->second) {
    if (grant_applies(grant, call))
      grants.push_back(&grant);
  }
  if (grants.empty())
    return Error{"Command " + command + " not allowed" + call_description(call)};
  return grants;
}

}  // namespace zenvel
