#pragma once

// The script injected first into every page the host serves: the presence flag
// `window.isZenvel` and `window.__ZENVEL_INTERNALS__` (invoke, callbacks, metadata).

#include <cstdint>
#include <string>
#include <string_view>

namespace zenvel::gtk {

// The core script for one web view, with its window's and its own label in the metadata.
[[nodiscard]] std::string core_script(std::string_view window_label,
                                      std::string_view webview_label);

// The script that delivers value_json (a JSON text) to the page callback id.
[[nodiscard]] std::string run_callback_script(std::uint64_t id, std::string_view value_json);

}  // namespace zenvel::gtk
