#pragma once

#include <zenvel/result.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "updater_settings.h"

namespace zenvel::updater {

// Checks a minisign signature of data against the key, with libsodium:
// the Ed25519 signature over the BLAKE2b-512 hash of the data ("ED"; the
// legacy "Ed" signature over the data itself is accepted too), then the
// global signature over that signature and the trusted comment. The
// signature is the text of a .minisig file, or base64 of that whole text as
// the update manifest carries it. The error says what is wrong: malformed,
// made by another key, or not matching the data.
Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                             const PublicKey& key);

}  // namespace zenvel::updater
