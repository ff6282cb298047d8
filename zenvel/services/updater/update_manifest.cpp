/*
 * Turns the update manifest's bytes into an UpdateOffer for one platform, checking each member's
 * kind and returning an error that names the first member that is wrong. read_update_manifest
 * checks the top level, the version and the optional texts first, and any fault there fails the
 * whole read. The platform's entry is read last by platform_package, and its error is stored
 * inside the offer instead of failing the read. current_platform picks the manifest key from the
 * target architecture at compile time.
 */
#include "update_manifest.h"

#include <nlohmann/json.hpp>

namespace zenvel::updater {
namespace {

using nlohmann::json;

// Every manifest error starts with the same prefix, so the text passed in only names the member
// and what is wrong with it.
Error malformed(std::string_view what) {
  return Error{"the update manifest is malformed: " + std::string(what)};
}

// A text member, or none when absent or null; false when of another kind.
bool optional_text(const json& object, const char* key, std::optional<std::string>& out) {
  const auto found = object.find(key);
  // An explicit null counts as absent, so {"notes": null} leaves notes unset and is not an error.
  if (found == object.end() || found->is_null())
    return true;
  if (!found->is_string())
    return false;
  out = found->get<std::string>();
  return true;
}

Result<PlatformPackage> platform_package(const json& platforms, std::string_view platform) {
  const auto entry = platforms.find(platform);
  if (entry == platforms.end()) {
    return Error{"the update manifest offers no package for this platform (" +
                 std::string(platform) + ")"};
  }
  // The dotted path names the entry in later errors, e.g. "platforms.linux-x86_64.url".
  const std::string where = "platforms." + std::string(platform);
  if (!entry->is_object())
    return malformed("\"" + where + "\" is not an object");
  const auto url = entry->find("url");
  if (url == entry->end() || !url->is_string())
    return malformed("\"" + where + ".url\" is missing or not a text");
  const auto signature = entry->find("signature");
  if (signature == entry->end() || !signature->is_string())
    return malformed("\"" + where + ".signature\" is missing or not a text");
  return PlatformPackage{url->get<std::string>(), signature->get<std::string>()};
}

}  // namespace

std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<UpdateOffer> read_update_manifest(std::span<const std::uint8_t> bytes,
                                         std::string_view platform) {
  // With no callback and exceptions off, nlohmann returns a discarded value on bad JSON instead of
  // throwing, and the next check catches it.
  const auto manifest = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (manifest.is_discarded())
    return malformed("it is not JSON");
  if (!manifest.is_object())
    return malformed("it is not a JSON object");

  UpdateOffer offer;
  const auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string())
    return malformed("\"version\" is missing or not a text");
  offer.version_text = version->get<std::string>();
  auto parsed = parse_semantic_version(offer.version_text);
  if (!parsed)
    return malformed("\"version\" `" + offer.version_text + "` is not a semantic version");
  offer.version = std::move(*parsed);
  if (!optional_text(manifest, "notes", offer.notes))
    return malformed("\"notes\" is not a text");
  if (!optional_text(manifest, "pub_date", offer.pub_date))
    return malformed("\"pub_date\" is not a text");

  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object())
    return malformed("\"platforms\" is missing or not an object");
  // Stored, not returned: a missing or broken platform entry becomes the package's error, and the
  // caller decides whether it matters.
  offer.package = platform_package(*platforms, platform);
  return offer;
}

}  // namespace zenvel::updater
