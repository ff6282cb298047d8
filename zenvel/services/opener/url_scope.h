#pragma once

// The opener's scope: which addresses it hands to the desktop, built from the
// access table's granted "opener" scope. Deny wins over allow.

#include <zenvel/access.h>
#include <zenvel/result.h>

#include <string_view>

#include "services/scope_patterns.h"

namespace zenvel::opener {

// Address patterns: entries {"url": pattern}; "*" matches any run of
// characters (including "/"), everything else itself, case-sensitively.
// "https://*" admits every address that begins with "https://".
class UrlScope {
 public:
  UrlScope() = default;  // allows nothing
  static Result<UrlScope> from_granted(const GrantedScope& granted);

  [[nodiscard]] bool allowed(std::string_view url) const;

 private:
  services::ScopePatterns patterns_;
};

}  // namespace zenvel::opener
