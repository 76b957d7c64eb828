/*
 * Answers a custom URI scheme from the asset source instead of the network. `install` hooks the
 * handler onto a WebKit context; from then on a request runs through `on_request` into `answer`,
 * which decodes the path, loads the asset and hands the outcome to `respond`. Each way out of
 * `answer` calls `respond` once, since a request left unfinished would keep the page waiting.
 */
#include "platform/gtk/app_scheme.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/gtk/glib_handles.h"

namespace zuvi::platform::gtk {

namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* mime_type, std::string bytes,
             const std::string& content_policy = {}) {
  // The bytes move to the heap and are lent to the stream without a copy; the free function
  // deletes the string once the last reference to the data is gone.
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data));
  const auto size = static_cast<gint64>(g_bytes_get_size(data));
  g_bytes_unref(data);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type);
  if (!content_policy.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", content_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// `assets` is not owned and may be null, in which case requests for this host get a 404.
AppScheme::AppScheme(std::string scheme, std::string host, const framework::AssetSource* assets)
    : scheme_(std::move(scheme)), host_(std::move(host)), assets_(assets) {}

void AppScheme::install(WebKitWebContext* context) {
  // WebKit keeps the bare `this` with no destroy callback, so this object must stay at its address
  // for as long as the context can send requests.
  webkit_web_context_register_uri_scheme(context, scheme_.c_str(), &AppScheme::on_request, this, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<const AppScheme*>(self)->answer(request);
}

void AppScheme::answer(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GErrorPtr error;
  // The path stays encoded here so that it is decoded exactly once, below: `/a%2520b` names
  // `/a%20b`, while decoding twice would give `/a b`.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, error.out());
  if (!parsed) {
    respond(request, 400, "text/plain", "bad request");
    return;
  }
  // Host and path are both copied out, because `g_uri_unref` frees the strings inside `parsed`.
  const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  GCharPtr path(g_uri_unescape_string(g_uri_get_path(parsed), nullptr));
  g_uri_unref(parsed);
  // Another host, or a path holding an encoded NUL (unescaping refuses it), names no stored file.
  if (host != host_ || !path) {
    respond(request, 404, "text/plain", "not found");
    return;
  }
  // Built by appending rather than inserting the leading slash: GCC 12 at -O2 reports a false
  // -Wrestrict overlap inside std::string::insert(0, ...).
  const std::string_view unescaped = path.get();
  // An address without a path, such as the bare host, asks for `/`.
  std::string request_path = unescaped.starts_with('/') ? std::string() : std::string("/");
  request_path += unescaped;
  auto asset = assets_ ? assets_->load(request_path)
                       : framework::Result<framework::Asset>(
                             framework::fail(framework::Error::unavailable("no assets")));
  if (!asset) {
    std::fprintf(stderr, "[zuvi-desktop] asset %s not served: %s\n", request_path.c_str(),
                 asset.error().message.c_str());
    respond(request, 404, "text/plain", "not found");
    return;
  }
  // Pages (the app page, the splash) carry the content policy; it is composed per request, so a
  // page loaded after a service moved to another port names the new one.
  const bool page = asset->mime_type.starts_with("text/html");
  std::string policy = page && content_policy_ ? content_policy_() : std::string();
  // Just the bytes are moved out; `mime_type` stays in `asset`, so its pointer holds until
  // `respond` returns.
  respond(request, 200, asset->mime_type.c_str(), std::move(asset->bytes), policy);
}

}  // namespace zuvi::platform::gtk
