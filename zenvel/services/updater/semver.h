#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel::updater {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release after "-"
// and optional build data after "+" (which takes no part in ordering).
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
};

// None for anything that is not a semantic version ("1.2", "01.2.3", "1.2.3-").
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence as semantic versioning orders it: a pre-release comes before its
// release, numeric identifiers compare as numbers and before alphanumeric ones.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace zenvel::updater
