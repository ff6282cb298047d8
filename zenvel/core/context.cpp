/*
 * Parses semantic version strings into SemVer. Build metadata after the first '+' and a
 * pre-release after the first '-' before it are split off and checked as dot-separated
 * identifiers. The remaining core must then be exactly three dot-separated decimal numbers without
 * leading zeros.
 */
#include <zenvel/context.h>

#include <charconv>

namespace zenvel {
namespace {

std::optional<std::uint64_t> numeric_part(std::string_view text) {
  // Rejects leading zeros such as "01" but allows a lone "0". from_chars also rejects signs, and a
  // value beyond 64 bits fails with an error.
  if (text.empty() || (text.size() > 1 && text.front() == '0'))
    return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool identifiers(std::string_view text) {
  if (text.empty())
    return false;
  std::size_t length = 0;
  for (char c : text) {
    if (c == '.') {
      if (length == 0)
        return false;
      length = 0;
    } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-') {
      ++length;
    } else {
      return false;
    }
  }
  // Catches a trailing dot, as in "alpha.", where the last identifier would be empty.
  return length != 0;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  Error invalid{"invalid semantic version \"" + std::string(text) + "\""};
  SemVer version;
  std::string_view core = text;
  // '+' is split first, so a '-' inside build metadata, as in "1.0.0+b-1", stays in the metadata.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(core.substr(plus + 1));
    if (!identifiers(version.build_metadata))
      return invalid;
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!identifiers(version.pre_release))
      return invalid;
    core = core.substr(0, dash);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    bool last = i == 2;
    if (last != (dot == std::string_view::npos))
      return invalid;
    auto value = numeric_part(core.substr(0, dot));
    if (!value)
      return invalid;
    *fields[i] = *value;
    core = last ? std::string_view{} : core.substr(dot + 1);
  }
  return version;
}

}  // namespace zenvel
