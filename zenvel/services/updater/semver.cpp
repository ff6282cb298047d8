/*
 * Parses semantic version strings and orders them by semantic versioning precedence.
 * parse_semantic_version drops build metadata after "+" and checks and keeps the pre-release after
 * the first "-". It then reads exactly three numeric fields. compare_versions orders by those
 * numbers, then by pre-release identifiers; build metadata is never stored, so it plays no part.
 */
#include "semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace zenvel::updater {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// A numeric part: digits only, no leading zero, fits 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  std::uint64_t value = 0;
  // from_chars reports overflow, so "18446744073709551616" fails rather than wrapping.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Dot-separated identifiers, none empty, of [0-9A-Za-z-].
std::optional<std::vector<std::string>> identifiers(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const auto dot = text.find('.');
    const auto part = text.substr(0, dot);
    // An empty part fails, so "", "a..b" and a trailing dot are all refused.
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char))
      return std::nullopt;
    parts.emplace_back(part);
    if (dot == std::string_view::npos)
      return parts;
    text.remove_prefix(dot + 1);
  }
}

// Numeric identifiers rank below alphanumeric ones, "2" < "alpha"; two alphanumeric ones compare
// bytewise, so "Beta" < "alpha".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros the longer number is the greater one.
    if (a.size() != b.size())
      return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // Build metadata is only validated, not kept: "1.0.0+build.5" parses like "1.0.0".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!identifiers(text.substr(plus + 1)))
      return std::nullopt;
    text = text.substr(0, plus);
  }
  std::vector<std::string> pre_release;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto parts = identifiers(text.substr(dash + 1));
    if (!parts)
      return std::nullopt;
    for (const auto& part : *parts) {
      // A leading-zero number like "01" is refused in the pre-release, though build metadata
      // allows it.
      if (all_digits(part) && !number(part))
        return std::nullopt;  // numeric identifiers have no leading zero
    }
    pre_release = std::move(*parts);
    text = text.substr(0, dash);
  }
  std::uint64_t fields[3];
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return std::nullopt;
    const auto value = number(text.substr(0, dot));
    if (!value)
      return std::nullopt;
    fields[i] = *value;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return SemanticVersion{fields[0], fields[1], fields[2], std::move(pre_release)};
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      order != 0) {
    return order;
  }
  // A release outranks its pre-releases, 1.0.0 > 1.0.0-rc.1; two releases with equal numbers are
  // equal.
  if (a.pre_release.empty() || b.pre_release.empty())
    return b.pre_release.size() == a.pre_release.size() ? std::strong_ordering::equal
           : a.pre_release.empty()                      ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  const auto common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0)
      return order;
  }
  // When all shared identifiers match, the longer list is greater: 1.0.0-alpha < 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace zenvel::updater
