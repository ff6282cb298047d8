#pragma once

// The host's own addresses: which ones are the program's page, and how a
// "zenvel" address maps to an asset key.

#include <string>
#include <string_view>

namespace zenvel::gtk {

inline constexpr std::string_view kScheme = "zenvel";
inline constexpr std::string_view kLocalOrigin = "zenvel://localhost/";
// Page calls may also come as a fetch POST here (the benchmark compares it with
// the script message, which invoke uses); no asset is served under it.
inline constexpr std::string_view kInvokePath = "/.zenvel/invoke";

// True exactly for addresses of the program's own page ("zenvel://localhost/...").
[[nodiscard]] bool is_local_address(std::string_view address);

// The asset key for the path of a "zenvel://localhost" address: "/" is "/index.html",
// any query or fragment is cut off.
[[nodiscard]] std::string asset_key_for_path(std::string_view path);

// The address a window opens for its configured "url": a relative entry file
// becomes a local address, an absolute address stays as it is.
[[nodiscard]] std::string start_address(std::string_view url);

}  // namespace zenvel::gtk
