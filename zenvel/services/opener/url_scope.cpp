/*
 * Builds the opener's address scope from the granted entries and tests addresses against it, with
 * deny patterns checked before allow patterns.
 */
#include "url_scope.h"

#include <string>

#include "core/glob.h"

namespace zenvel::opener {
namespace {

// Exactly one member, a string under "url", is accepted; an extra member or a non-string value
// fails, and the error quotes the entry.
Result<std::string> url_pattern(const ScopeValue& entry) {
  if (!entry.is_object() || entry.size() != 1 || !entry.contains("url") ||
      !entry["url"].is_string()) {
    return Error{"opener scope entry is not {\"url\": <pattern>}: " + entry.dump()};
  }
  return entry["url"].get<std::string>();
}

}  // namespace

Result<UrlScope> UrlScope::from_granted(const GrantedScope& granted) {
  UrlScope scope;
  scope.patterns_ = ZENVEL_TRY(services::ScopePatterns::from_granted(granted, url_pattern));
  return scope;
}

bool UrlScope::allowed(std::string_view url) const {
  return patterns_.admit(
      [&](const std::string& pattern) { return detail::glob_matches(pattern, url, false); });
}

}  // namespace zenvel::opener
