#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "framework/asset_source.h"

namespace zuvi::platform::gtk {

// Serves "zuvi-desktop://localhost/<path>" from the asset source: decode the path, look it up,
// answer it (or a 404 page). Every request is finished, whatever happens.
class AppScheme {
public:
  AppScheme(std::string scheme, std::string host, const framework::AssetSource* assets);

  // Registers the handler on `context` and marks the scheme secure and CORS-enabled, so app
  // pages are secure contexts that may fetch from loopback services.
  void install(WebKitWebContext* context);

  const std::string& scheme() const { return scheme_; }

  // The Content-Security-Policy header of every HTML page served; none while unset or empty.
  void set_content_policy(std::function<std::string()> policy) { content_policy_ = std::move(policy); }

private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void answer(WebKitURISchemeRequest* request) const;

  std::string scheme_;
  std::string host_;
  const framework::AssetSource* assets_;
  std::function<std::string()> content_policy_;
};

}  // namespace zuvi::platform::gtk
