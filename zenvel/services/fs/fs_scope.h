#pragma once

// The global scopes the fs and opener services apply to each call, built from
// the access table's GrantedScope entries. Deny wins over allow.

#include <zenvel/access.h>
#include <zenvel/result.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel {

// What the "$NAME" prefixes of path patterns stand for.
struct PathVariables {
  std::filesystem::path home;  // $HOME
};

// The calling user's: $HOME from the environment, else the password database.
[[nodiscard]] PathVariables system_path_variables();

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
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

// Address patterns: entries {"url": pattern}; "*" matches any run of
// characters (including "/"), everything else itself, case-sensitively.
// "https://*" admits every address that begins with "https://".
class UrlScope {
 public:
  UrlScope() = default;  // allows nothing
  static Result<UrlScope> from_granted(const GrantedScope& granted);

  [[nodiscard]] bool allowed(std::string_view url) const;

 private:
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

}  // namespace zenvel
