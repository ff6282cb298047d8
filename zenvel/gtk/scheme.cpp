/*
 * Handles every request of the scheme. A request for an address outside the program's origin gets
 * 404, a POST to the invoke path becomes a page call, and anything else is looked up as an asset.
 * Each response streams from a buffer it owns, wrapped in GBytes, and carries an explicit
 * Content-Type header and no-cache. A page call is answered later through a responder that
 * finishes the request with JSON text.
 */
#include "scheme.h"

#include <libsoup/soup.h>

#include <memory>

#include "address.h"
#include "gobject_ptr.h"
#include "start_trace.h"
#include "transport.h"

namespace zenvel::gtk {
namespace {

// The registration's data, owned by the web context. register_zenvel_scheme fills only assets,
// callers and calls, so reader stays default-constructed.
struct SchemeHandlers {
  AssetLookup assets;
  CallerLookup callers;
  PageCallSink calls;
  CallReader reader;
};

template <typename Bytes>
void free_bytes(gpointer data) {
  // The GBytes free callback for stream_of: it deletes the container that was released into the
  // GBytes.
  std::unique_ptr<Bytes>(static_cast<Bytes*>(data));
}

template <typename Bytes>
GObjectPtr<GInputStream> stream_of(Bytes bytes) {
  auto owned = std::make_unique<Bytes>(std::move(bytes));
  // The pointer and size are read before release, and the container is never moved afterwards, so
  // the pointer stays valid.
  const auto* data = owned->data();
  const auto size = owned->size();
  // The GBytes owns the buffer from here and frees it with free_bytes.
  GBytesPtr holder(g_bytes_new_with_free_func(data, size, free_bytes<Bytes>, owned.release()));
  return GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(holder.get()));
}

template <typename Bytes>
void respond(WebKitURISchemeRequest* request, guint status, std::string_view reason, Bytes body,
             std::string_view content_type) {
  // The size is taken now, because body is moved into the stream on the next line.
  const auto length = static_cast<gint64>(body.size());
  auto stream = stream_of(std::move(body));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, std::string(reason).c_str());
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // fetch() reads the type from the headers, not from the response's content type.
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Reads the whole POST body. Each pass grows the string by one chunk and reads into it, then trims
// the string to the bytes actually read. A read returning zero or less ends the loop, and the last
// spare chunk is cut off.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream)
    return body;
  constexpr std::size_t kChunk = 256 * 1024;
  for (;;) {
    const auto used = body.size();
    body.resize(used + kChunk);
    GErrorPtr error;
    const auto got =
        g_input_stream_read(stream.get(), body.data() + used, kChunk, nullptr, error.out());
    if (got <= 0) {
      body.resize(used);
      return body;
    }
    body.resize(used + static_cast<std::size_t>(got));
  }
}

// A view that the caller lookup does not know gets 403 before its body is read.
void serve_call(SchemeHandlers& handlers, WebKitURISchemeRequest* request) {
  auto* view = webkit_uri_scheme_request_get_web_view(request);
  auto caller = view ? handlers.callers(view) : std::nullopt;
  if (!caller) {
    respond(request, 403, "Forbidden", std::string(), "text/plain");
    return;
  }
  const char* address = webkit_web_view_get_uri(view);
  auto body = read_body(request);
  // The callback lets the reader release the raw body's memory by swapping it with an empty
  // string.
  auto parsed = handlers.reader.read(body, [&body] { std::string().swap(body); });
  // The lambda holds its own reference to the request, so the request can be finished after
  // on_request has returned.
  auto finish = [request = GObjectPtr<WebKitURISchemeRequest>::ref(request)](std::string text) {
    respond(request.get(), 200, "OK", std::move(text), "application/json");
  };
  if (!parsed) {
    // A body that fails to parse still gets 200, with the error carried in the JSON answer text.
    finish(answer_text(InvokeErr{nlohmann::json(parsed.error().message)}));
    return;
  }
  auto& message = parsed.value();
  auto responder = main_loop_responder(message.command, std::move(finish));
  handlers.calls(IncomingCall{std::move(message.command), std::move(message.body),
                              std::move(caller->window_label), std::move(caller->webview_label),
                              address ? address : ""},
                 std::move(responder));
}

void serve_asset(const SchemeHandlers& handlers, WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is treated as "/".
  const auto key = asset_key_for_path(path ? path : "/");
  trace_start_step("asset", key);
  auto asset = handlers.assets(key);
  if (!asset) {
    respond(request, 404, "Not Found", std::string(), "text/plain");
    return;
  }
  respond(request, 200, "OK", std::move(asset->bytes), asset->mime_type);
  trace_start_step("served", key);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& handlers = *static_cast<SchemeHandlers*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only addresses on the program's own origin are served; any other gets 404 before its method is
  // even looked at.
  if (!uri || !is_local_address(uri)) {
    respond(request, 404, "Not Found", std::string(), "text/plain");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only an exact POST to the invoke path is a call. Any other method on that path falls through
  // to the asset lookup.
  if (method && std::string_view(method) == "POST" && path &&
      std::string_view(path) == kInvokePath) {
    serve_call(handlers, request);
    return;
  }
  serve_asset(handlers, request);
}

void free_handlers(gpointer data) {
  std::unique_ptr<SchemeHandlers>(static_cast<SchemeHandlers*>(data));
}

}  // namespace

void register_zenvel_scheme(WebKitWebContext* context, AssetLookup assets, CallerLookup callers,
                            PageCallSink calls) {
  auto handlers = std::make_unique<SchemeHandlers>();
  handlers->assets = std::move(assets);
  handlers->callers = std::move(callers);
  handlers->calls = std::move(calls);
  // kScheme is copied so it can be passed as a NUL-terminated C string.
  const std::string scheme(kScheme);
  // The context owns the handlers from here and frees them with free_handlers.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, handlers.release(),
                                         free_handlers);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zenvel::gtk
