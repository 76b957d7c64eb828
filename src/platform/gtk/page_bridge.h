#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/glib_handles.h"
#include "platform/gtk/gtk_registry.h"

namespace zuvi::platform::gtk {

// The bridge of one app web view: its user content manager, holding the bridge script (with the
// invoke key and the labels the shell gave this view) for top frames of the app origin, and the
// invoke transport that hands what the page posts to the registry's page-message handler under
// those labels, never under any the page claims.
class PageBridge {
public:
  // `page_url`: the URL of the document now shown, which tells app pages from others.
  PageBridge(std::weak_ptr<GtkRegistry> registry, std::string window_label, std::string web_view_label,
             std::function<std::string()> page_url);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  WebKitUserContentManager* content() const { return content_.get(); }

  // Stops the transport; answers to calls still running are dropped.
  void detach();

private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  std::string bridge_source(const GtkRegistry& registry) const;

  std::weak_ptr<GtkRegistry> registry_;
  std::string window_label_;
  std::string web_view_label_;
  std::function<std::string()> page_url_;
  GObjectPtr<WebKitUserContentManager> content_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zuvi::platform::gtk
