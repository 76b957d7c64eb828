#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "framework/native_view_host.h"
#include "platform/gtk/page_made_downloads.h"

namespace zuvi::platform::gtk {

// What a page's window.open hands to the view it should load into: the opening view, whose
// web process and context the new view must share.
struct GtkNewWindowRequest final : framework::NewWindowRequest {
  explicit GtkNewWindowRequest(WebKitWebView* view) : opener(view) {}
  WebKitWebView* opener;
};

// The overlay over a window's page that holds its child views; made on first use by moving
// the page's web view into it.
GtkOverlay* overlay_of(GtkWindow* window);

// One child WebKitWebView inside a window's overlay. Destroying the object destroys the widget.
class GtkChildView final : public framework::ChildWebView {
public:
  // `view` is a new, not yet placed web view; the object takes it over. `context` is the view's
  // web context, held for as long as the view is open (an ephemeral one ends with its last view).
  GtkChildView(WebKitWebView* view, GtkOverlay* overlay, std::shared_ptr<WebKitWebContext> context,
               framework::ChildViewOptions options);
  ~GtkChildView() override;
  GtkChildView(const GtkChildView&) = delete;
  GtkChildView& operator=(const GtkChildView&) = delete;

  framework::Result<void> focus() override;
  framework::Result<void> reload() override;
  framework::Result<void> go_back() override;
  framework::Result<void> go_forward() override;
  framework::Result<bool> can_go_back() const override;
  framework::Result<bool> can_go_forward() const override;
  framework::Result<void> navigate(const std::string& url) override;
  framework::Result<std::string> url() const override;
  framework::Result<void> set_bounds(const framework::ViewRect& bounds) override;
  framework::Result<framework::ViewRect> bounds() const override;
  framework::Result<void> set_visible(bool visible) override;
  framework::Result<void> set_low_memory_target(bool low) override;
  framework::Result<std::vector<framework::ViewCookie>> cookies(const std::string& url) override;

  // Covers the whole page from now on, whatever its size; `set_bounds` no longer places it.
  void fill_page();

  WebKitWebView* web_view() const { return view_; }
  const std::shared_ptr<WebKitWebContext>& context() const { return context_; }
  // The child view that owns a widget, or nullptr.
  static GtkChildView* from_widget(WebKitWebView* view);
  // Called by the host for each download a view of a context starts.
  void watch_download(WebKitDownload* download);

  // Where the overlay places a child; nullptr for widgets that are not child views.
  static gboolean place_child(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer);

private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_widget_destroyed(GtkWidget*, gpointer self);

  framework::Result<void> check() const;

  WebKitWebView* view_;  // one reference of ours, besides the overlay's
  GtkOverlay* overlay_;
  std::shared_ptr<WebKitWebContext> context_;
  framework::ChildViewCallbacks callbacks_;
  framework::ViewRect bounds_;
  PageMadeDownloads page_made_;
  bool page_made_load_ = false;  // the navigation allowed last was to page-made content
  bool hiding_load_ = false;     // the load running now is that navigation's
  bool fills_page_ = false;
  bool destroyed_ = false;
};

}  // namespace zuvi::platform::gtk
