/*
 * Decides whether a path lies in the granted fs scope. from_granted turns each {"path": pattern}
 * entry into an absolute pattern, replacing a leading $HOME with the resolved home folder, and
 * passes them to ScopePatterns. allowed resolves the asked path the same way and asks
 * ScopePatterns to admit it, matching pattern and path segment by segment, where "**" can stand
 * for any number of whole segments.
 */
#include "fs_scope.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/glob.h"

namespace zenvel::fs {
namespace {

// Empty pieces are dropped, so "/a//b/" gives ["a", "b"]; the loop runs until start passes the
// size, so the last piece is still taken.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool segments_match(const std::vector<std::string_view>& pattern, std::size_t p,
                    const std::vector<std::string_view>& path, std::size_t s) {
  if (p == pattern.size())
    return s == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = s; skip <= path.size(); ++skip) {
      if (segments_match(pattern, p + 1, path, skip))
        return true;
    }
    return false;
  }
  // Any other pattern segment needs a path segment left and must glob-match it before the rest is
  // tried.
  return s < path.size() && detail::glob_matches(pattern[p], path[s], true) &&
         segments_match(pattern, p + 1, path, s + 1);
}

bool path_matches(std::string_view pattern, std::string_view path) {
  return segments_match(segments(pattern), 0, segments(path), 0);
}

// Absolute, with every existing link followed and "."/".." removed.
std::optional<std::string> resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error)
    return std::nullopt;
  auto canonical = std::filesystem::weakly_canonical(absolute, error);
  if (error)
    return std::nullopt;
  return canonical.lexically_normal().string();
}

Result<std::string> expand(const ScopeValue& entry, const PathVariables& variables) {
  if (!entry.is_object() || entry.size() != 1 || !entry.contains("path") ||
      !entry["path"].is_string()) {
    return Error{"fs scope entry is not {\"path\": <pattern>}: " + entry.dump()};
  }
  std::string pattern = entry["path"].get<std::string>();
  // Only $HOME is known: "$HOME/docs" splits at the first '/', giving the name "HOME" and the rest
  // "/docs", which is appended to the resolved home.
  if (pattern.starts_with('$')) {
    std::size_t end = pattern.find('/');
    std::string name = pattern.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (name != "HOME")
      return Error{"unknown path variable $" + name + " in fs scope"};
    if (variables.home.empty())
      return Error{"no home folder for $HOME in fs scope"};
    auto home = resolved(variables.home);
    if (!home)
      return Error{"cannot resolve the home folder " + variables.home.string()};
    pattern = *home + (end == std::string::npos ? "" : pattern.substr(end));
  }
  // Resolved paths are always absolute, so a relative pattern could never match them.
  if (!pattern.starts_with('/'))
    return Error{"fs scope pattern is not absolute: " + pattern};
  return pattern;
}

}  // namespace

Result<FsScope> FsScope::from_granted(const GrantedScope& granted, const PathVariables& variables) {
  FsScope scope;
  scope.patterns_ = ZENVEL_TRY(services::ScopePatterns::from_granted(
      granted, [&](const ScopeValue& entry) { return expand(entry, variables); }));
  return scope;
}

// An empty path, or one that cannot be resolved, is denied and never reaches the patterns.
bool FsScope::allowed(const std::filesystem::path& path) const {
  if (path.empty()) {
    return false;
  }
  auto actual = resolved(path);
  if (!actual) {
    return false;
  }
  return patterns_.admit(
      [&](const std::string& pattern) { return path_matches(pattern, *actual); });
}

}  // namespace zenvel::fs
