/*
 * Downloads one HTTPS body into memory with libcurl for the updater. fetch_https checks the scheme
 * and initializes libcurl once per process. It configures a fresh easy handle that is released on
 * every return path and lets take_body collect the bytes under the size bound. failure turns
 * libcurl's code and error buffer into a message naming request.what and the address.
 */
#include "https_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace zenvel::updater {
namespace {

// Collects the body for the write callback; too_large records that the callback itself stopped the
// transfer, which libcurl reports only as a write error.
struct Body {
  std::vector<std::uint8_t> bytes;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<Body*>(user);
  const auto length = size * count;
  // Compared as a remaining room so no sum can overflow; with max_bytes 100 and 90 held, a 20-byte
  // chunk stops the transfer.
  if (length > body.max_bytes - body.bytes.size()) {
    body.too_large = true;
    return 0;  // ends the transfer
  }
  body.bytes.insert(body.bytes.end(), data, data + length);
  return length;
}

// Before the first handle, once per process; libcurl asks for it before threads use it.
void start_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whole seconds are shown as seconds: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string duration_text(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0)
    return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

Error failure(const FetchRequest& request, CURLcode code, const char* detail) {
  // The error buffer's own text is preferred; an empty buffer falls back to libcurl's generic text
  // for the code.
  const std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
      return Error{"the update server redirected " + request.what + " too many times (" +
                   request.url + ")"};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Error{"the update server redirected " + request.what +
                   " to an address that is not https, which is refused (" + reason + ")"};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return Error{"the update server's certificate could not be verified for " + request.url +
                   ": " + reason};
    case CURLE_OPERATION_TIMEDOUT:
      return Error{"the update server did not deliver " + request.what + " within " +
                   duration_text(request.limits.timeout) + " (" + request.url + ")"};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error{"the update server could not be reached at " + request.url + ": " + reason};
    case CURLE_FILESIZE_EXCEEDED:
      return Error{request.what + " is larger than " + size_text(request.limits.max_bytes) +
                   ", which is refused"};
    default:
      return Error{"fetching " + request.what + " from " + request.url + " failed: " + reason};
  }
}

}  // namespace

std::string size_text(std::size_t bytes) {
  constexpr std::size_t mib = 1024 * 1024;
  // Only exact multiples of a MiB use MiB: 2097152 gives "2 MiB", 1500000 gives "1500000 bytes".
  if (bytes >= mib && bytes % mib == 0)
    return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Result<std::vector<std::uint8_t>> fetch_https(const FetchRequest& request) {
  if (request.url.rfind("https://", 0) != 0) {
    return Error{"the address of " + request.what +
                 " is not https, which is refused: " + request.url};
  }
  start_curl();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  if (!curl)
    return Error{"fetching " + request.what + " failed: libcurl could not start"};
  auto* handle = curl.get();
  char detail[CURL_ERROR_SIZE] = {};
  Body body;
  body.max_bytes = request.limits.max_bytes;

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // Limits both the first request and every redirect to https; a redirect elsewhere ends as
  // CURLE_UNSUPPORTED_PROTOCOL, reported as a refused redirect.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_bundle) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_bundle->c_str());
    // Clearing CAPATH makes the given bundle the only source of trusted certificates.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // Worker threads may not take signals for time-outs.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.timeout.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.limits.connect_timeout.count()));
  // Lets libcurl refuse early when the server announces a larger size; take_body still bounds
  // bodies without a declared size.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request.limits.max_bytes));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "zenvel-updater");

  const auto code = curl_easy_perform(handle);
  // Checked before the code, because a stopped write surfaces as a generic write error and would
  // otherwise get the default message.
  if (body.too_large) {
    return Error{request.what + " is larger than " + size_text(request.limits.max_bytes) +
                 ", which is refused"};
  }
  if (code != CURLE_OK)
    return failure(request, code, detail);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Redirects were followed, so the status and the reported address are those of the last
  // response.
  if (status < 200 || status > 299) {
    char* last_url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &last_url);
    return Error{"the update server answered HTTP " + std::to_string(status) + " for " +
                 (last_url ? std::string(last_url) : request.url)};
  }
  return std::move(body.bytes);
}

}  // namespace zenvel::updater
