#include "platform/gtk/web_context.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/gtk/storage_folder.h"

namespace zuvi::platform::gtk {

WebContext::WebContext(const Options& options) {
  // A damaged folder is moved aside (never deleted) so the app still starts with fresh storage.
  prepare_storage_folder(options.data_dir);
  std::error_code ignored;
  std::filesystem::create_directories(options.cache_dir, ignored);
  // Explicit base folders: nothing lands in the shared ~/.local/share/webkitgtk.
  data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(
      webkit_website_data_manager_new("base-data-directory", options.data_dir.c_str(), "base-cache-directory",
                                      options.cache_dir.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  // Cookies live in memory unless given a file.
  const auto cookies = (options.data_dir / kCookieDatabase).string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager_.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // A single-page app served from memory: no back-forward page cache, no memory cache of
  // resources the page already holds (a browser's cache model keeps both, tens of MB).
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  scheme_ = std::make_unique<AppScheme>(options.scheme, options.host, options.assets);
  scheme_->install(context_.get());
}

void WebContext::apply_switches(const BrowserSwitches& switches) {
  if (switches_applied_) return;
  switches_applied_ = true;
  if (!switches.has_proxy) return;
  std::vector<const char*> ignore;
  for (const auto& host : switches.proxy.ignore_hosts) ignore.push_back(host.c_str());
  ignore.push_back(nullptr);
  const char* fallback = switches.proxy.default_proxy.empty() ? nullptr : switches.proxy.default_proxy.c_str();
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(fallback, ignore.data());
  for (const auto& [scheme, uri] : switches.proxy.per_scheme) {
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, scheme.c_str(), uri.c_str());
  }
  webkit_website_data_manager_set_network_proxy_settings(data_manager_.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace zuvi::platform::gtk
