#pragma once

// The ApplicationContext: everything the build fixed, handed to the host once.
// Move-only; the host owns it from Builder::build on.

#include <zenvel/access.h>
#include <zenvel/assets.h>
#include <zenvel/config.h>
#include <zenvel/result.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zenvel {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;

  // "MAJOR.MINOR.PATCH[-pre][+build]", no leading zeros, nothing else.
  static Result<SemVer> parse(std::string_view text);
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct PackageDescription {
  std::string_view name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view build_package_name;
};

// RGBA, 8 bits a channel, rows from the top, alpha not premultiplied;
// the bytes are the program's constant, borrowed.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ApplicationContext {
  ApplicationConfig config;
  PackageDescription package;
  std::optional<Image> default_window_icon;
  AccessAuthority authority;
  std::unique_ptr<AssetProvider> assets;
};

}  // namespace zenvel
