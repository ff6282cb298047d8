#pragma once

// The "zenvel" URI scheme: serves the page's assets and takes page calls sent
// as a fetch POST to the invoke path.

#include <webkit2/webkit2.h>
#include <zenvel/assets.h>
#include <zenvel/invoke.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "page_call.h"

namespace zenvel::gtk {

// The decompressed asset of a key, or nothing for a key not in the table.
using AssetLookup = std::function<std::optional<Asset>(std::string_view key)>;

// The labels of a web view this host made, or nothing for any other view.
using CallerLookup = std::function<std::optional<InvokeCaller>(WebKitWebView*)>;

// Registers the scheme on context, secure and CORS-enabled (never local). The
// handlers live as long as the context does. Main thread only.
void register_zenvel_scheme(WebKitWebContext* context, AssetLookup assets, CallerLookup callers,
                            PageCallSink calls);

}  // namespace zenvel::gtk
