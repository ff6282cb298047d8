#pragma once

// The page's files as the build embedded them (Brotli-compressed, keyed by
// absolute path inside the page) and the provider the asset scheme asks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel {

// Built by the generated context; every view points into the program's
// constants, nothing is copied.
struct EmbeddedAssetTable {
  // "/index.html", "/assets/index-....js", ... to the Brotli stream.
  std::map<std::string_view, std::span<const std::uint8_t>, std::less<>> assets;
  // Content-security-policy sources ('sha256-<base64>') for every page.
  std::vector<std::string_view> global_script_hashes;
  // The same per page key; empty for this program.
  std::map<std::string_view, std::vector<std::string_view>, std::less<>> page_script_hashes;
};

struct Asset {
  std::vector<std::uint8_t> bytes;  // decompressed
  std::string mime_type;            // from the key's extension
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Exact key match only ("/index.html", never "index.html" or "/"): the
  // decompressed bytes, or nothing for an unknown key or a corrupt stream.
  [[nodiscard]] virtual std::optional<Asset> find_asset(std::string_view key) const = 0;
  // The global script hashes followed by the page's own.
  [[nodiscard]] virtual std::vector<std::string_view> script_hashes(
      std::string_view page_key) const = 0;
};

[[nodiscard]] std::unique_ptr<AssetProvider> make_embedded_asset_provider(EmbeddedAssetTable table);

// "text/javascript" for .js and .mjs, "text/html" for .html, and so on;
// "application/octet-stream" for an unknown extension.
[[nodiscard]] std::string_view mime_type_for(std::string_view key);

}  // namespace zenvel
