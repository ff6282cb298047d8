#include <pwd.h>
#include <unistd.h>
#include <zenvel/scope.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "core/glob.h"

namespace zenvel {
namespace {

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
  if (!pattern.starts_with('/'))
    return Error{"fs scope pattern is not absolute: " + pattern};
  return pattern;
}

Result<std::string> url_pattern(const ScopeValue& entry) {
  if (!entry.is_object() || entry.size() != 1 || !entry.contains("url") ||
      !entry["url"].is_string()) {
    return Error{"opener scope entry is not {\"url\": <pattern>}: " + entry.dump()};
  }
  return entry["url"].get<std::string>();
}

// The granted allow and deny entries as patterns, each by expand_one.
template <class Expand>
Result<void> expand_all(const GrantedScope& granted, std::vector<std::string>& allow,
                        std::vector<std::string>& deny, Expand expand_one) {
  for (auto [entries, out] : {std::pair{&granted.allow, &allow}, std::pair{&granted.deny, &deny}}) {
    for (const auto& entry : *entries) {
      auto pattern = expand_one(entry);
      if (!pattern)
        return pattern.error();
      out->push_back(std::move(pattern).value());
    }
  }
  return {};
}

}  // namespace

PathVariables system_path_variables() {
  PathVariables variables;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    variables.home = home;
    return variables;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    variables.home = found->pw_dir;
  }
  return variables;
}

Result<FsScope> FsScope::from_granted(const GrantedScope& granted, const PathVariables& variables) {
  FsScope scope;
  auto one = [&](const ScopeValue& entry) { return expand(entry, variables); };
  if (auto expanded = expand_all(granted, scope.allow_, scope.deny_, one); !expanded)
    return expanded.error();
  return scope;
}

bool FsScope::allowed(const std::filesystem::path& path) const {
  if (path.empty())
    return false;
  auto actual = resolved(path);
  if (!actual)
    return false;
  auto matches = [&](const std::string& pattern) { return path_matches(pattern, *actual); };
  if (std::any_of(deny_.begin(), deny_.end(), matches))
    return false;
  return std::any_of(allow_.begin(), allow_.end(), matches);
}

Result<UrlScope> UrlScope::from_granted(const GrantedScope& granted) {
  UrlScope scope;
  if (auto expanded = expand_all(granted, scope.allow_, scope.deny_, url_pattern); !expanded)
    return expanded.error();
  return scope;
}

bool UrlScope::allowed(std::string_view url) const {
  auto matches = [&](const std::string& pattern) {
    return detail::glob_matches(pattern, url, false);
  };
  if (std::any_of(deny_.begin(), deny_.end(), matches))
    return false;
  return std::any_of(allow_.begin(), allow_.end(), matches);
}

}  // namespace zenvel
