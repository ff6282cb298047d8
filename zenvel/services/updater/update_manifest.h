#pragma once

#include <zenvel/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "semver.h"

namespace zenvel::updater {

// The package one platform gets: where it lies and its minisign signature.
struct PlatformPackage {
  std::string url;
  std::string signature;
};

// What the update manifest offers to this platform:
//   {"version": "0.3.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// "notes" and "pub_date" may be absent; other keys are ignored.
struct UpdateOffer {
  std::string version_text;
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // This platform's package, or why it has no usable one; matters only when the version is newer.
  Result<PlatformPackage> package = PlatformPackage{};
};

// The manifest's key for the running platform, e.g. "linux-x86_64".
std::string_view current_platform();

// Reads the manifest's bytes for the platform; anything missing or of the
// wrong kind is an error that names it. A missing or broken entry for the
// platform is kept as the package's error, since an offer that is not newer needs none.
Result<UpdateOffer> read_update_manifest(std::span<const std::uint8_t> bytes,
                                         std::string_view platform);

}  // namespace zenvel::updater
