/*
 * Serves build-embedded assets from an EmbeddedAssetTable. find_asset looks a key up,
 * Brotli-decompresses the stored bytes on every successful lookup, and pairs them with a MIME type
 * chosen from the key's extension. script_hashes joins the table's global hashes with the ones
 * listed for a single page. Nothing is cached. A missing key, a decoder that cannot be created, or
 * a malformed or padded stream all give nullopt.
 */
#include <brotli/decode.h>
#include <zenvel/assets.h>

#include <algorithm>
#include <array>
#include <utility>

namespace zenvel {
namespace {

// Owns a Brotli decoder instance.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder)
    return std::nullopt;

  std::vector<std::uint8_t> out;
  // Reserves four times the compressed size as a capacity hint only; the loop still grows out as
  // far as needed.
  out.reserve(compressed.size() * 4);
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  // Output passes through a 64 KiB buffer. Each pass appends what the decoder wrote, from the
  // buffer start up to next_out, before the result is checked, so the final partial chunk is kept.
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Trailing bytes after the stream mean the entry is not what the build wrote.
      if (available_in != 0)
        return std::nullopt;
      return out;
    }
    // A full buffer means the loop resets it and calls again from the same input position.
    // NEEDS_MORE_INPUT counts as failure because all input was supplied at once.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
      continue;
    return std::nullopt;  // an error, or a stream cut short
  }
}

class EmbeddedAssetProvider final : public AssetProvider {
 public:
  explicit EmbeddedAssetProvider(EmbeddedAssetTable table) : table_(std::move(table)) {}

  std::optional<Asset> find_asset(std::string_view key) const override {
    auto found = table_.assets.find(key);
    if (found == table_.assets.end())
      return std::nullopt;
    auto bytes = decompress(found->second);
    if (!bytes)
      return std::nullopt;
    // The MIME type comes from the key, not from the decompressed content.
    return Asset{std::move(*bytes), std::string(mime_type_for(key))};
  }

  std::vector<std::string_view> script_hashes(std::string_view page_key) const override {
    // Global hashes come first, then the page's own; an unknown page_key gives just the global
    // list. The views point into table_, so they live only as long as this provider.
    std::vector<std::string_view> hashes = table_.global_script_hashes;
    if (auto page = table_.page_script_hashes.find(page_key);
        page != table_.page_script_hashes.end()) {
      hashes.insert(hashes.end(), page->second.begin(), page->second.end());
    }
    return hashes;
  }

 private:
  EmbeddedAssetTable table_;
};

}  // namespace

std::unique_ptr<AssetProvider> make_embedded_asset_provider(EmbeddedAssetTable table) {
  return std::make_unique<EmbeddedAssetProvider>(std::move(table));
}

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
      {".html", "text/html"},        {".htm", "text/html"},     {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},      {".json", "application/json"},
      {".map", "application/json"},  {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},   {".gif", "image/gif"},
      {".webp", "image/webp"},       {".ico", "image/x-icon"},  {".woff", "font/woff"},
      {".woff2", "font/woff2"},      {".ttf", "font/ttf"},      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // An extension counts only after the last slash. For "/a.b/readme" the dot is at 2 and the slash
  // at 4, so the result is octet-stream.
  std::size_t slash = key.rfind('/');
  std::size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Takes everything from the last dot, so "x.tar.gz" gives ".gz". A key ending in a dot gives
  // ".", which matches no entry.
  std::string_view extension = key.substr(dot);
  for (const auto& [ending, type] : types) {
    if (extension.size() == ending.size() &&
        std::equal(extension.begin(), extension.end(), ending.begin(), [](char a, char b) {
          // Only the key side is lowered to ASCII lowercase; the table entries are already
          // lowercase, so "/LOGO.PNG" gives image/png.
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        })) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace zenvel
