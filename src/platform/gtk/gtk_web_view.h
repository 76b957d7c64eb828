#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "framework/web_view.h"
#include "framework/window.h"
#include "platform/gtk/browser_switches.h"
#include "platform/gtk/crash_recovery.h"
#include "platform/gtk/glib_handles.h"
#include "platform/gtk/gtk_registry.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/page_made_downloads.h"

namespace zuvi::platform::gtk {

// A WebKitWebView on the shared context with the bridge, the invoke transport, the navigation
// limit and the media policy of app windows.
class GtkWebViewImpl final : public framework::WebView {
public:
  GtkWebViewImpl(std::string label, std::weak_ptr<GtkRegistry> registry, const BrowserSwitches& switches,
                 framework::Rgba background);
  ~GtkWebViewImpl() override;

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  bool alive() const override { return view_ != nullptr; }
  // The URL of the document now shown (a load in progress does not change it until it commits).
  std::string url() const override;
  std::string loading_url() const;
  framework::Result<void> navigate(const std::string& url) override;
  framework::Result<void> evaluate_script(const std::string& script) override;
  void deliver_event(const std::string& event, const framework::OutJson& payload) override;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  // Called by the window when the widget is destroyed with it.
  void detach();

private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, gpointer self);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  bool on_app_origin(const std::string& url) const;
  // Gives a URL the app will not show to the user's browser.
  void hand_off(const std::string& uri) const;

  std::string label_;
  std::weak_ptr<GtkRegistry> registry_;
  std::string app_origin_;
  WebKitWebView* view_ = nullptr;  // owned by the GTK widget tree (floating ref sunk by the window)
  PageBridge bridge_;
  std::string committed_url_;
  std::string allowed_once_;  // the URL `navigate` asked for, allowed even off the app origin
  PageMadeDownloads page_made_;
  CrashRecovery crash_recovery_;
  bool first_load_finished_ = false;
};

}  // namespace zuvi::platform::gtk
