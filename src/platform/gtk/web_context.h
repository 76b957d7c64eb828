#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/asset_source.h"
#include "platform/gtk/app_scheme.h"
#include "platform/gtk/browser_switches.h"
#include "platform/gtk/glib_handles.h"

namespace zuvi::platform::gtk {

// The one persistent web context every app window shares, so storage events and broadcast
// channels work across the main window and popouts.
class WebContext {
public:
  struct Options {
    std::filesystem::path data_dir;   // web storage, IndexedDB, cookies
    std::filesystem::path cache_dir;  // HTTP and other caches
    std::string scheme = "zuvi-desktop";
    std::string host = "localhost";
    const framework::AssetSource* assets = nullptr;
  };

  explicit WebContext(const Options& options);
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  WebKitWebsiteDataManager* data_manager() const { return data_manager_.get(); }

  // Applies proxy switches to every view of this context; the first caller wins, later ones
  // are ignored (the switches are composed once per process).
  void apply_switches(const BrowserSwitches& switches);

  const std::string& app_scheme() const { return scheme_->scheme(); }

  // The content policy the app scheme sends with its pages (composed at each page request).
  void set_page_content_policy(std::function<std::string()> policy) { scheme_->set_content_policy(std::move(policy)); }

private:
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<AppScheme> scheme_;
  bool switches_applied_ = false;
};

}  // namespace zuvi::platform::gtk
