/*
 * Verifies a minisign signature over a downloaded update with libsodium. verify_minisign accepts
 * the .minisig text or base64 of it and splits it into four lines. It checks the prefixes and
 * decodes the signature and global signature lines. It then checks the key id, the data signature,
 * and finally the global signature over that signature and the trusted comment.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace zenvel::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

Error malformed(std::string_view what) {
  return Error{"the update's signature is malformed: " + std::string(what)};
}

// Only carriage returns and spaces are dropped, so CRLF files and trailing blanks parse like plain
// LF ones.
std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// The four lines of a .minisig file; a fifth must be empty.
std::optional<std::array<std::string_view, 4>> split_lines(std::string_view text) {
  std::array<std::string_view, 4> lines;
  for (auto& line : lines) {
    const auto end = text.find('\n');
    // Running out of text before the fourth line fails; a fourth line without a final newline is
    // still accepted.
    if (end == std::string_view::npos && text.empty())
      return std::nullopt;
    line = trim_line_end(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  // Anything after the fourth line other than newlines, carriage returns and spaces makes the file
  // invalid.
  if (text.find_first_not_of("\r\n ") != std::string_view::npos)
    return std::nullopt;
  return lines;
}

}  // namespace

Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                             const PublicKey& key) {
  if (sodium_init() < 0)
    return Error{"the update's signature cannot be checked: libsodium did not start"};
  std::string file(signature);
  // Text that does not start with the untrusted prefix is taken as base64 of the whole file.
  if (signature.substr(0, untrusted_prefix.size()) != untrusted_prefix) {
    const auto decoded = decode_base64(signature);
    if (!decoded)
      return malformed("it is neither a signature file nor base64 of one");
    file.assign(decoded->begin(), decoded->end());
  }
  const auto lines = split_lines(file);
  if (!lines || (*lines)[0].substr(0, untrusted_prefix.size()) != untrusted_prefix)
    return malformed("it is not a minisign signature file");
  if ((*lines)[2].substr(0, trusted_prefix.size()) != trusted_prefix)
    return malformed("the trusted comment is missing");

  const auto signature_bytes = decode_base64((*lines)[1]);
  // The line decodes to a two-byte algorithm tag, an eight-byte key id, then the Ed25519
  // signature, which is why the signature starts at offset 10.
  if (!signature_bytes || signature_bytes->size() != 2 + 8 + crypto_sign_BYTES)
    return malformed("the signature line is not a minisign signature");
  const auto global_bytes = decode_base64((*lines)[3]);
  if (!global_bytes || global_bytes->size() != crypto_sign_BYTES)
    return malformed("the global signature is not a minisign signature");

  const bool prehashed = (*signature_bytes)[0] == 'E' && (*signature_bytes)[1] == 'D';
  const bool legacy = (*signature_bytes)[0] == 'E' && (*signature_bytes)[1] == 'd';
  if (!prehashed && !legacy)
    return malformed("it uses an unsupported signature algorithm");
  // The key id is compared before any cryptography, so a wrong key is reported as such instead of
  // as a mismatch.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature_bytes->begin() + 2))
    return Error{"the update is signed by another key than the one this program trusts"};

  const std::uint8_t* const sig = signature_bytes->data() + 10;
  int checked = -1;
  if (prehashed) {
    // BLAKE2b at its largest output, 64 bytes, is what the prehashed "ED" form signs.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data());
  }
  if (checked != 0) {
    return Error{
        "the update's signature does not match the downloaded package: it may have been "
        "tampered with"};
  }

  // The global signature covers the signature and the trusted comment's text.
  const auto comment = (*lines)[2].substr(trusted_prefix.size());
  // covered is the signature's bytes followed by the trusted comment's text without its prefix.
  std::vector<std::uint8_t> covered(sig, sig + crypto_sign_BYTES);
  covered.insert(covered.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global_bytes->data(), covered.data(), covered.size(),
                                  key.key.data()) != 0) {
    return Error{
        "the update signature's trusted comment does not verify: it may have been "
        "tampered with"};
  }
  return {};
}

}  // namespace zenvel::updater
