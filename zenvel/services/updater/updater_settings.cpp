/*
 * Reads and validates the updater's plugin settings and fails on anything unknown or of the wrong
 * kind. read_updater_settings rejects unknown keys first, then reads the three dangerous flags,
 * because the endpoint check depends on one of them. Next come the endpoints, the required pubkey
 * and the optional windows section. parse_public_key accepts base64 of a whole minisign key file
 * or of its key line alone. Through key_from_line and decode_base64 it yields the 8-byte id and
 * 32-byte key. Every error carries the same prefix from settings_error.
 */
#include "updater_settings.h"

#include <algorithm>
#include <utility>

namespace zenvel::updater {
namespace {

using nlohmann::json;

Error settings_error(std::string_view what) {
  std::string text = "failed to read the updater's settings: ";
  text.append(what);
  return Error{std::move(text)};
}

// Maps the standard alphabet to 0..63 and anything else to -1, including '=', which decode_base64
// handles itself.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

std::string_view trim(std::string_view text) {
  // Only space, tab, CR and LF are stripped, so a key line copied with a CRLF line end still
  // decodes.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

Result<PublicKey> key_from_line(std::string_view line) {
  const auto bytes = decode_base64(trim(line));
  // 42 bytes are the 2-byte algorithm tag, the 8-byte key id and the 32-byte key, which are copied
  // out below at offsets 2 and 10.
  if (!bytes || bytes->size() != 42)
    return settings_error("pubkey is not a minisign public key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return settings_error("pubkey uses an unsupported signature algorithm");
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  return url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme;
}

bool is_http_url(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  return url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme;
}

Result<bool> optional_flag(const json& settings, const char* key) {
  const auto found = settings.find(key);
  // An absent flag is false; a present one must be a JSON boolean, so the text "true" fails.
  if (found == settings.end())
    return false;
  if (!found->is_boolean())
    return settings_error(std::string(key) + " must be true or false");
  return found->get<bool>();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Only whole groups of four characters are read, so a length such as 58 fails before any
  // character is looked at.
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // '=' counts as padding only in the third or fourth place of the last group; once padding is
      // seen, any later character that is not '=' fails.
      if (c == '=' && last && j >= 2) {
        values[j] = 0;
        ++padding;
        continue;
      }
      if (padding > 0)
        return std::nullopt;  // data after padding
      values[j] = base64_value(c);
      if (values[j] < 0)
        return std::nullopt;
    }
    // Four 6-bit values make one 24-bit group whose high, middle and low bytes are the output; one
    // '=' drops the low byte and two drop the middle one too, so a last group "xx==" gives one
    // byte and "xxx=" gives two.
    const auto group =
        static_cast<std::uint32_t>(values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3]);
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2)
      out.push_back(static_cast<std::uint8_t>(group >> 8 & 0xff));
    if (padding < 1)
      out.push_back(static_cast<std::uint8_t>(group & 0xff));
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view base64_text) {
  const auto text = trim(base64_text);
  // Base64 of the bare key line is 56 characters; anything else is a whole key file.
  if (text.size() == 56)
    return key_from_line(text);
  const auto file = decode_base64(text);
  if (!file)
    return settings_error("pubkey is not base64");
  const std::string contents(file->begin(), file->end());
  std::string_view rest = contents;
  const auto line_end = rest.find('\n');
  // The first line must end in a newline and begin with "untrusted comment: " (19 characters); the
  // rest of that line is not read.
  if (line_end == std::string_view::npos || rest.substr(0, 19) != "untrusted comment: ") {
    return settings_error("pubkey is not a minisign public key");
  }
  rest.remove_prefix(line_end + 1);
  const auto key_end = rest.find('\n');
  const auto key_line = rest.substr(0, key_end);
  // Anything after the key line other than blanks, such as a third line, is rejected; a trailing
  // newline passes because trim removes it.
  if (key_end != std::string_view::npos && !trim(rest.substr(key_end)).empty()) {
    return settings_error("pubkey is not a minisign public key");
  }
  return key_from_line(key_line);
}

Result<UpdaterSettings> read_updater_settings(const json& settings) {
  if (!settings.is_object())
    return settings_error("expected an object");
  static constexpr std::string_view known[] = {"endpoints",
                                               "pubkey",
                                               "windows",
                                               "dangerousInsecureTransportProtocol",
                                               "dangerousAcceptInvalidCerts",
                                               "dangerousAcceptInvalidHostnames"};
  // Checked before anything is read, so a misspelt key fails instead of leaving its setting at the
  // default.
  for (const auto& [key, value] : settings.items()) {
    if (std::find(std::begin(known), std::end(known), key) == std::end(known)) {
      return settings_error("unknown setting `" + key + "`");
    }
  }

  UpdaterSettings result;
  // The flags come before the endpoints because whether an http endpoint is allowed depends on
  // dangerousInsecureTransportProtocol.
  for (auto [flag, key] :
       {std::pair{&result.dangerous_insecure_transport_protocol,
                  "dangerousInsecureTransportProtocol"},
        std::pair{&result.dangerous_accept_invalid_certs, "dangerousAcceptInvalidCerts"},
        std::pair{&result.dangerous_accept_invalid_hostnames, "dangerousAcceptInvalidHostnames"}}) {
    *flag = ZENVEL_TRY(optional_flag(settings, key));
  }

  if (const auto endpoints = settings.find("endpoints"); endpoints != settings.end()) {
    if (!endpoints->is_array())
      return settings_error("endpoints must be a list of addresses");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string())
        return settings_error("endpoints must be a list of addresses");
      const auto& url = endpoint.get_ref<const std::string&>();
      // A build without an update server leaves its address empty.
      if (url.empty())
        continue;
      const bool allowed =
          is_https_url(url) || (result.dangerous_insecure_transport_protocol && is_http_url(url));
      if (!allowed)
        return settings_error("endpoint `" + url + "` is not an https address");
      result.endpoints.push_back(url);
    }
  }

  const auto pubkey = settings.find("pubkey");
  // The key is required even when there are no endpoints, so a build without an update server
  // still needs a readable pubkey.
  if (pubkey == settings.end())
    return settings_error("pubkey is missing");
  if (!pubkey->is_string())
    return settings_error("pubkey must be a text");
  result.pubkey = ZENVEL_TRY(parse_public_key(pubkey->get_ref<const std::string&>()));

  if (const auto windows = settings.find("windows"); windows != settings.end()) {
    if (!windows->is_object())
      return settings_error("windows must be an object");
    for (const auto& [key_name, value] : windows->items()) {
      // installMode and installerArgs are the only keys accepted inside windows; any other key
      // fails.
      if (key_name == "installMode") {
        if (!value.is_string())
          return settings_error("windows.installMode must be a text");
        const auto& mode = value.get_ref<const std::string&>();
        if (mode == "passive") {
          result.install_mode = WindowsInstallMode::passive;
        } else if (mode == "basicUi") {
          result.install_mode = WindowsInstallMode::basic_ui;
        } else if (mode == "quiet") {
          result.install_mode = WindowsInstallMode::quiet;
        } else {
          return settings_error("unknown windows.installMode `" + mode + "`");
        }
      } else if (key_name == "installerArgs") {
        if (!value.is_array())
          return settings_error("windows.installerArgs must be a list of texts");
        for (const auto& argument : value) {
          if (!argument.is_string())
            return settings_error("windows.installerArgs must be a list of texts");
          result.installer_args.push_back(argument.get<std::string>());
        }
      } else {
        return settings_error("unknown setting `windows." + key_name + "`");
      }
    }
  }
  return result;
}

}  // namespace zenvel::updater
