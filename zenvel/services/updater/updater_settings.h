#pragma once

#include <zenvel/result.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel::updater {

// A minisign public key: the "Ed" algorithm, its 8-byte id and the Ed25519 key.
struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class WindowsInstallMode { passive, basic_ui, quiet };

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  PublicKey pubkey;
  WindowsInstallMode install_mode = WindowsInstallMode::passive;
  std::vector<std::string> installer_args;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

// Reads the updater's entry of the configuration's plugin settings. Anything
// it cannot read fails, so that a broken setting stops the start-up instead
// of leaving an updater that trusts the wrong key or address.
Result<UpdaterSettings> read_updater_settings(const nlohmann::json& settings);

// The key of a minisign public-key file given as base64 of the whole file
// (an "untrusted comment:" line, then the key line), or of the key line alone.
Result<PublicKey> parse_public_key(std::string_view base64_text);

// Standard base64 with padding; none for anything else.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace zenvel::updater
