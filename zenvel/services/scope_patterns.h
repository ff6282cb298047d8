#pragma once

// What the fs and opener scopes share: the granted allow and deny entries as
// patterns, and the rule that deny wins over allow.

#include <zenvel/access.h>
#include <zenvel/result.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace zenvel::services {

struct ScopePatterns {
  std::vector<std::string> allow;
  std::vector<std::string> deny;

  // Each granted entry as a pattern, by pattern_of (an entry to Result<std::string>).
  template <class PatternOf>
  static Result<ScopePatterns> from_granted(const GrantedScope& granted, PatternOf pattern_of) {
    ScopePatterns patterns;
    for (auto [entries, out] :
         {std::pair{&granted.allow, &patterns.allow}, std::pair{&granted.deny, &patterns.deny}}) {
      for (const auto& entry : *entries) {
        out->push_back(ZENVEL_TRY(pattern_of(entry)));
      }
    }
    return patterns;
  }

  // True when a pattern of allow matches and none of deny does.
  template <class Matches>
  [[nodiscard]] bool admit(Matches matches) const {
    if (std::any_of(deny.begin(), deny.end(), matches)) {
      return false;
    }
    return std::any_of(allow.begin(), allow.end(), matches);
  }
};

}  // namespace zenvel::services
