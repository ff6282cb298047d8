#pragma once

#include <zenvel/result.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel::updater {

struct FetchLimits {
  std::size_t max_bytes = 0;
  std::chrono::milliseconds timeout{0};          // the whole transfer
  std::chrono::milliseconds connect_timeout{0};  // reaching the server
};

struct FetchRequest {
  std::string url;
  // Names the body in messages: "the update manifest", "the update package".
  std::string what;
  FetchLimits limits;
  // Certificates to trust instead of the system's; only tests set it.
  std::optional<std::string> ca_bundle;
};

// Fetches one body with libcurl over HTTPS only: the server's certificate and
// host name are verified, a redirect may lead only to another https address,
// the body may not pass max_bytes and the transfer may not pass its time.
// Any other outcome, an answer other than 2xx included, is an error text
// that says what went wrong.
Result<std::vector<std::uint8_t>> fetch_https(const FetchRequest& request);

// "1 MiB", "300 bytes": a bound as the messages give it.
std::string size_text(std::size_t bytes);

}  // namespace zenvel::updater
