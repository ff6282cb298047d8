#pragma once

// The fs service's scope: which paths it reads and writes, built from the
// access table's granted "fs" scope. Deny wins over allow.

#include <zenvel/access.h>
#include <zenvel/result.h>

#include <filesystem>

#include "services/scope_patterns.h"

namespace zenvel::fs {

// What the "$NAME" prefixes of path patterns stand for.
struct PathVariables {
  std::filesystem::path home;  // $HOME
};

// Path patterns: a "$VAR" prefix, then literal segments; "*" matches within a
// segment, "**" any number of whole segments. A path is checked in its
// resolved form (absolute, "." and ".." removed, symbolic links followed as
// far as the path exists), so no spelling or link leads out of the scope.
class FsScope {
 public:
  FsScope() = default;  // allows nothing
  // Entries are {"path": pattern}; an unknown variable or another key fails.
  static Result<FsScope> from_granted(const GrantedScope& granted, const PathVariables& variables);

  [[nodiscard]] bool allowed(const std::filesystem::path& path) const;

 private:
  services::ScopePatterns patterns_;
};

}  // namespace zenvel::fs
