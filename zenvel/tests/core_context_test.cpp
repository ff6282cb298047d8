/*
 * Tests the generated application context against the project's inputs. It checks the window,
 * identity, build and bundle settings, the updater settings, and the embedded window icon and page
 * files. It also checks asset lookup, MIME types, strict version parsing and the build tool's
 * printed access table. One context is built on first use and shared. read_bytes and as_text turn
 * files and byte vectors into strings so that contents compare byte for byte.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <zenvel/assets.h>
#include <zenvel/context.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "generated_context.h"

namespace {

namespace fs = std::filesystem;

const zenvel::ApplicationContext& context() {
  static const zenvel::ApplicationContext built =
      quillsum::generated_context_new(quillsum::generated_asset_table());
  return built;
}

// The file is read in binary mode, so line endings are not translated before the comparison.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(CoreGeneratedContext, HoldsTheOneMainWindow) {
  const auto& windows = context().config.windows;
  ASSERT_EQ(windows.size(), 1u);
  const zenvel::WindowSettings& main = windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Quillsum");
  EXPECT_EQ(main.width, 1100.0);
  EXPECT_EQ(main.height, 720.0);
  EXPECT_EQ(main.min_width, 600.0);
  EXPECT_EQ(main.min_height, 400.0);
  EXPECT_FALSE(main.max_width.has_value());
  EXPECT_FALSE(main.x.has_value());
  // Everything else stays at the host's defaults.
  zenvel::WindowSettings defaults;
  EXPECT_EQ(main.resizable, defaults.resizable);
  EXPECT_EQ(main.center, defaults.center);
  EXPECT_EQ(main.decorations, defaults.decorations);
  EXPECT_EQ(main.incognito, defaults.incognito);
  EXPECT_EQ(main.use_https_scheme, defaults.use_https_scheme);
  EXPECT_EQ(main.user_agent, defaults.user_agent);
  EXPECT_TRUE(main.create && main.visible && main.focus && main.drag_drop_enabled);
  EXPECT_FALSE(main.fullscreen || main.maximized || main.always_on_top || main.transparent);
}

TEST(CoreGeneratedContext, HoldsTheIdentityBuildAndBundleSettings) {
  const zenvel::ApplicationConfig& config = context().config;
  EXPECT_EQ(config.product_name, "Quillsum");
  EXPECT_EQ(config.version, "0.2.4");
  EXPECT_EQ(config.identifier, "marrowfidget.quillsum.zenvel");
  EXPECT_FALSE(config.security.content_security_policy.has_value());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.asset_protocol);
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_TRUE(config.build.dev_url.has_value());
  EXPECT_TRUE(config.build.features.empty());
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(config.bundle.fixed_webview_runtime.has_value());
  EXPECT_FALSE(config.bundle.publisher.has_value());

  const zenvel::PackageDescription& package = context().package;
  EXPECT_EQ(package.name, "Quillsum");
  // The SemVer fields are major, minor, patch, prerelease and build metadata, matching the version
  // string above.
  EXPECT_EQ(package.version, (zenvel::SemVer{0, 2, 4, "", ""}));
  EXPECT_EQ(package.authors, "marrowfidget");
  EXPECT_EQ(package.description, "Quillsum app");
  EXPECT_EQ(package.build_package_name, "quillsum");
}

TEST(CoreGeneratedContext, HoldsOnlyTheUpdatersSettings) {
  const auto& plugins = context().config.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const nlohmann::json& updater = plugins.at("updater");
  // The three keys are endpoints, windows and pubkey.
  ASSERT_EQ(updater.size(), 3u);
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  // The build's own address, or none: never one standing in for a server that is not there.
  std::string endpoint = updater["endpoints"][0].get<std::string>();
  // The endpoint must equal the address defined for the build, which may be empty.
  EXPECT_EQ(endpoint, ZENVEL_TEST_UPDATE_ENDPOINT);
  EXPECT_EQ(endpoint.find("quillsum.example"), std::string::npos) << endpoint;
  if (!endpoint.empty()) {
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/downloads/latest.json")) << endpoint;
  }
  EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "passive"}}));

  std::string pubkey = updater.at("pubkey").get<std::string>();
  // The key must be 152 base64 characters. Decoding uses the standard alphabet and ignores no
  // characters. The result must be two lines: a line starting "untrusted comment: " and then the
  // key line.
  ASSERT_EQ(pubkey.size(), 152u);
  std::string decoded(pubkey.size(), '\0');
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                              pubkey.data(), pubkey.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  decoded.resize(length);
  EXPECT_TRUE(decoded.starts_with("untrusted comment: ")) << decoded;
  auto first_break = decoded.find('\n');
  ASSERT_NE(first_break, std::string::npos);
  std::string key_line = decoded.substr(first_break + 1);
  EXPECT_EQ(key_line.size(), 57u);  // 56 characters of key and the line break
  EXPECT_TRUE(key_line.starts_with("RW")) << key_line;
}

TEST(CoreGeneratedContext, CarriesTheWindowIconInPlace) {
  ASSERT_TRUE(context().default_window_icon.has_value());
  const zenvel::Image& icon = *context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // A 32 by 32 RGBA image takes 32*32*4 = 4096 bytes, and these must equal the committed raw file.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  std::string committed = read_bytes(ZENVEL_TEST_WINDOW_ICON);
  EXPECT_EQ(std::string(icon.rgba.begin(), icon.rgba.end()), committed);
  // The corners are outside the rounded square and fully transparent; the middle is opaque.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(CoreAssetProvider, YieldsEveryPageFileByteForByte) {
  const fs::path page = ZENVEL_TEST_PAGE_DIR;
  auto index = context().assets->find_asset("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(as_text(index->bytes), read_bytes(page / "index.html"));
  EXPECT_EQ(index->mime_type, "text/html");

  std::size_t files = 0;
  // Every regular file under the page folder must be stored under "/" plus its forward-slash
  // relative path, with identical bytes. The table may hold no more entries than there are files.
  for (const auto& entry : fs::recursive_directory_iterator(page)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    std::string key = "/" + fs::relative(entry.path(), page).generic_string();
    auto asset = context().assets->find_asset(key);
    ASSERT_TRUE(asset.has_value()) << key;
    EXPECT_EQ(as_text(asset->bytes), read_bytes(entry.path())) << key;
  }
  EXPECT_EQ(quillsum::generated_asset_table().assets.size(), files);
}

TEST(CoreAssetProvider, YieldsNothingForAKeyThatIsNotExactlyInTheTable) {
  // Lookups are exact. There is no case folding, no added leading slash, no trailing or doubled
  // slash and no resolving of dot segments. The root key and the empty key miss as well.
  for (const char* key : {"/missing.html", "index.html", "/", "", "/INDEX.HTML", "/index.html/",
                          "//index.html", "/./index.html"}) {
    EXPECT_FALSE(context().assets->find_asset(key).has_value()) << key;
  }
}

TEST(CoreAssetProvider, YieldsNothingForACorruptStreamAndGivesScriptHashes) {
  static const std::uint8_t garbage[] = {0x1b, 0xff, 0x00, 0x42, 0x13};
  zenvel::EmbeddedAssetTable table;
  table.assets.emplace("/bad.js", std::span<const std::uint8_t>(garbage));
  table.global_script_hashes = {"'sha256-a'"};
  table.page_script_hashes["/index.html"] = {"'sha256-b'"};
  auto provider = zenvel::make_embedded_asset_provider(std::move(table));
  // Stored bytes that cannot be read as a valid stream yield none rather than an error.
  EXPECT_FALSE(provider->find_asset("/bad.js").has_value());
  // The global hashes come first, followed by the page's own. Other pages get only the global
  // ones.
  EXPECT_EQ(provider->script_hashes("/index.html"),
            (std::vector<std::string_view>{"'sha256-a'", "'sha256-b'"}));
  EXPECT_EQ(provider->script_hashes("/other.html"), (std::vector<std::string_view>{"'sha256-a'"}));

  for (auto hash : quillsum::generated_asset_table().global_script_hashes) {
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'")) << hash;
    // The length is 8 for "'sha256-", 44 for the base64 of a 32-byte digest, and 1 for the closing
    // quote.
    EXPECT_EQ(hash.size(), 8u + 44u + 1u) << hash;
  }
}

// Only the extension of the last path segment counts, and it is matched without regard to case. A
// dot in a folder name is ignored, and a path with no extension gets octet-stream.
TEST(CoreMimeType, FollowsTheExtension) {
  EXPECT_EQ(zenvel::mime_type_for("/assets/index-x.js"), "text/javascript");
  EXPECT_EQ(zenvel::mime_type_for("/assets/index-x.css"), "text/css");
  EXPECT_EQ(zenvel::mime_type_for("/icon.ico"), "image/x-icon");
  EXPECT_EQ(zenvel::mime_type_for("/INDEX.HTML"), "text/html");
  EXPECT_EQ(zenvel::mime_type_for("/assets.d/file"), "application/octet-stream");
  EXPECT_EQ(zenvel::mime_type_for("/noextension"), "application/octet-stream");
}

TEST(CoreSemVer, ParsesOnlyStrictVersions) {
  auto full = zenvel::SemVer::parse("1.20.3-beta.1+build.5");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value(), (zenvel::SemVer{1, 20, 3, "beta.1", "build.5"}));
  // Strict parsing needs exactly three numeric parts without leading zeros and no "v" prefix. Any
  // "-" or "+" must be followed by a non-empty part, and no dot-separated identifier may be empty.
  for (const char* bad : {"", "0.2", "0.2.4.0", "01.2.3", "0.2.x", "0.2.4-", "0.2.4+", "v0.2.4",
                          "0..4", "0.2.4-a..b"}) {
    EXPECT_FALSE(zenvel::SemVer::parse(bad).ok()) << bad;
  }
}

TEST(CoreBuildTool, PrintsTheResolvedTableAsJson) {
  // The build tool runs with its stdout on a pipe, and pclose closes the pipe when the pointer
  // goes out of scope.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(ZENVEL_CONTEXT_GEN " --print-access-table", "r"),
                                             pclose);
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing, so the check
  // below can show the raw text.
  auto table = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(table.is_discarded()) << text;
  // The printed table must agree with the in-process one: 129 commands, two grants for
  // read_text_file, only the main window for the program command, four opener addresses and an app
  // manifest.
  EXPECT_EQ(table.at("allowedCommands").size(), 129u);
  EXPECT_EQ(table.at("allowedCommands").at("plugin:fs|read_text_file").size(), 2u);
  EXPECT_EQ(table.at("allowedCommands").at("evaluate_notebook")[0].at("windows"),
            nlohmann::json::array({"main"}));
  EXPECT_EQ(table.at("globalScopes").at("opener").at("allow").size(), 4u);
  EXPECT_TRUE(table.at("hasAppManifest").get<bool>());
}

}  // namespace
