/*
 * Wraps one WebKitWebView placed over a window's page and turns its signals into the owner's
 * callbacks. The overlay asks place_child for each child's position, which finds the wrapper
 * through a pointer stored on the widget. A navigation passes the policy handler first, and what
 * is decided there tells the load handler whether to report the load or hide it as page-made
 * content. GTK may destroy the widget before the wrapper goes, so the destroy signal sets a flag
 * that the fallible operations check before they touch the view.
 */
#include "platform/gtk/gtk_child_view.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "platform/gtk/glib_handles.h"
#include "platform/gtk/page_made_downloads.h"

namespace zuvi::platform::gtk {

using framework::Error;
using framework::Result;

namespace {

// Key of the back pointer from widget to wrapper. It is set in the constructor and cleared in the
// destructor, and it owns nothing.
constexpr const char* kChildViewKey = "zuvi-child-view";

// A view that has loaded nothing yet has a null or empty address; both read as "about:blank", so
// callers get a non-empty string.
std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && *uri ? uri : "about:blank";
}

// A finished download's saved file as text; a name that is not valid text counts as none.
std::optional<std::string> saved_path(WebKitDownload* download) {
  const char* destination = webkit_download_get_destination(download);
  if (!destination) return std::nullopt;
  // The destination is a file URI, so this step fails for other schemes. The result is in the file
  // system's encoding, which need not be UTF-8, hence the second conversion below.
  char* filename = g_filename_from_uri(destination, nullptr, nullptr);
  if (!filename) return std::nullopt;
  char* text = g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr);
  g_free(filename);
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

// Holds a copy of the callbacks, so a download can still report after its view's wrapper is gone.
struct DownloadWatch {
  framework::ChildViewCallbacks callbacks;
  bool failed = false;
};

// libsoup has no "unstated" policy: a cookie without a SameSite attribute reads as None. An
// explicit None is only kept for secure cookies (browsers refuse it on others), so None on an
// insecure cookie means the cookie stated no policy.
std::optional<std::string> same_site_text(SoupSameSitePolicy policy, bool secure) {
  switch (policy) {
    case SOUP_SAME_SITE_POLICY_STRICT: return "Strict";
    case SOUP_SAME_SITE_POLICY_LAX: return "Lax";
    case SOUP_SAME_SITE_POLICY_NONE: return secure ? std::optional<std::string>("None") : std::nullopt;
  }
  // Reached only for a policy value outside the three cases, which counts as unstated.
  return std::nullopt;
}

// Copies each string out, so the result stays valid after the soup cookie is freed. Null names and
// values become empty strings.
framework::ViewCookie to_view_cookie(SoupCookie* cookie) {
  framework::ViewCookie out;
  out.name = soup_cookie_get_name(cookie) ? soup_cookie_get_name(cookie) : "";
  out.value = soup_cookie_get_value(cookie) ? soup_cookie_get_value(cookie) : "";
  if (const char* domain = soup_cookie_get_domain(cookie)) out.domain = domain;
  if (const char* path = soup_cookie_get_path(cookie)) out.path = path;
  out.http_only = soup_cookie_get_http_only(cookie);
  out.secure = soup_cookie_get_secure(cookie);
  out.same_site = same_site_text(soup_cookie_get_same_site_policy(cookie), out.secure);
  // A session cookie has no expiry date, and the field is then left as it was initialised.
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) out.expires = g_date_time_to_unix(expires);
  return out;
}

}  // namespace

GtkChildView::GtkChildView(WebKitWebView* view, GtkOverlay* overlay, std::shared_ptr<WebKitWebContext> context,
                           framework::ChildViewOptions options)
    : view_(view),
      overlay_(overlay),
      context_(std::move(context)),
      callbacks_(std::move(options.callbacks)),
      bounds_(options.bounds) {
  // A new widget carries a floating reference. Sinking it makes that reference ours, and the
  // overlay adds its own, so view_ stays a valid pointer even after GTK destroys the widget with
  // its window.
  g_object_ref_sink(view_);
  // Set before the view joins the overlay, since place_child needs it to recognise the widget at
  // the first layout.
  g_object_set_data(G_OBJECT(view_), kChildViewKey, this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkChildView::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkChildView::on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkChildView::on_load_changed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(&GtkChildView::on_title), this);
  g_signal_connect(view_, "close", G_CALLBACK(&GtkChildView::on_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkChildView::on_process_terminated), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(&GtkChildView::on_widget_destroyed), this);
  gtk_overlay_add_overlay(overlay_, GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
}

GtkChildView::~GtkChildView() {
  // Handlers go first: stopping the load and destroying the widget can emit signals, which would
  // otherwise reach an object already being torn down.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_set_data(G_OBJECT(view_), kChildViewKey, nullptr);
  // Skipped when the window has already destroyed the widget; only our reference is left to
  // release then.
  if (!destroyed_) {
    webkit_web_view_stop_loading(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
  }
  g_object_unref(view_);
}

// Repeated calls return the same overlay, because the window's child is already one from the
// second call on.
GtkOverlay* overlay_of(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (child && GTK_IS_OVERLAY(child)) return GTK_OVERLAY(child);
  GtkWidget* overlay = gtk_overlay_new();
  // Connected once per overlay with no user data, as one handler serves all its children and looks
  // up each wrapper from the widget.
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(&GtkChildView::place_child), nullptr);
  if (child) {
    // Removing the child drops the window's reference, which may be the last one. The extra
    // reference keeps the page's view alive until the overlay holds it.
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(window), child);
    gtk_container_add(GTK_CONTAINER(overlay), child);
    g_object_unref(child);
  }
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show(overlay);
  return GTK_OVERLAY(overlay);
}

// Gives nullptr for a null view and for a web view without a wrapper, such as the window's own
// page.
GtkChildView* GtkChildView::from_widget(WebKitWebView* view) {
  return view ? static_cast<GtkChildView*>(g_object_get_data(G_OBJECT(view), kChildViewKey)) : nullptr;
}

// The wrapper can outlive its widget, so operations on the view call this first and return
// not_found once the widget is gone.
Result<void> GtkChildView::check() const {
  if (destroyed_) return framework::fail(Error::not_found("native view destroyed with its window"));
  return {};
}

gboolean GtkChildView::place_child(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  auto* self = WEBKIT_IS_WEB_VIEW(widget) ? from_widget(WEBKIT_WEB_VIEW(widget)) : nullptr;
  if (!self || self->fills_page_) return FALSE;  // the overlay's own placement: the whole page
  // GTK lays out in logical pixels; the display scale is applied below us.
  allocation->x = static_cast<int>(std::lround(self->bounds_.x));
  // Positions round to the nearest pixel, halves away from zero: 10.5 becomes 11.
  allocation->y = static_cast<int>(std::lround(self->bounds_.y));
  // A size never falls below one pixel: a width of 0.4 rounds to 0 and is raised to 1.
  allocation->width = std::max(1, static_cast<int>(std::lround(self->bounds_.width)));
  allocation->height = std::max(1, static_cast<int>(std::lround(self->bounds_.height)));
  return TRUE;
}

gboolean GtkChildView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data) {
  auto* self = static_cast<GtkChildView*>(data);
  // Only responses for page-made content are decided here. Returning FALSE leaves others to
  // WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!is_page_made_content(uri)) return FALSE;
    return self->page_made_.decide_response(response, false);
  }
  // Requests for a new window also get the default, which leads on to the create signal and so to
  // on_create.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (is_page_made_content(uri)) {
    // A download at most, never a page change: no gate and no event either way.
    const bool asked = self->page_made_.note_navigation(action);
    // Kept for on_load_changed, which hides the load that an allowed navigation starts.
    self->page_made_load_ = PageMadeDownloads::may_start(action, asked);
    if (self->page_made_load_) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // An ordinary navigation clears a leftover mark, so its own load is not hidden.
  self->page_made_load_ = false;
  // Without a navigation callback the answer is no: the owner has to allow a navigation
  // explicitly. TRUE tells WebKit that the decision has been made, for refusals as well.
  if (!self->callbacks_.navigation || !self->callbacks_.navigation(uri ? uri : "")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

GtkWidget* GtkChildView::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkChildView*>(data);
  // Returning nullptr refuses the popup, so a view whose owner sets no new_window callback opens
  // none.
  if (!self->callbacks_.new_window) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto* target = self->callbacks_.new_window(uri ? uri : "", std::make_shared<GtkNewWindowRequest>(view));
  // The owner answers with the general view type. Null or another implementation makes the cast
  // fail, and the popup is refused.
  auto* popup = dynamic_cast<GtkChildView*>(target);
  return popup ? GTK_WIDGET(popup->view_) : nullptr;
}

// For a page-made load, Started moves the mark from page_made_load_ to hiding_load_, the stages
// between are swallowed, and Finished clears hiding_load_ but is itself not reported. The next
// ordinary load is then reported from its Started stage.
void GtkChildView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkChildView*>(data);
  // A load of page-made content ends in a download or in nothing, never in a page: the owner
  // hears of the download only.
  if (event == WEBKIT_LOAD_STARTED && std::exchange(self->page_made_load_, false)) self->hiding_load_ = true;
  if (self->hiding_load_) {
    if (event == WEBKIT_LOAD_FINISHED) self->hiding_load_ = false;
    return;
  }
  if (!self->callbacks_.page_load) return;
  if (event == WEBKIT_LOAD_STARTED) self->callbacks_.page_load(framework::PageLoadStage::Started, uri_of(view));
  if (event == WEBKIT_LOAD_FINISHED) self->callbacks_.page_load(framework::PageLoadStage::Finished, uri_of(view));
}

void GtkChildView::on_title(GObject* object, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkChildView*>(data);
  // The title is null while the page has none; the owner gets an empty string.
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
  if (self->callbacks_.title_changed) self->callbacks_.title_changed(title ? title : "");
}

void GtkChildView::on_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkChildView*>(data);
  if (self->callbacks_.close_requested) self->callbacks_.close_requested();
}

// Crashes and memory-limit kills use the same callback as a page closing itself, so the owner
// needs only one way to drop a view.
void GtkChildView::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the shell itself ended it
  auto* self = static_cast<GtkChildView*>(data);
  std::fprintf(stderr, "[zuvi-desktop] web process of a native view %s; telling its owner it closed\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit");
  // A dead view must not linger as a blank rectangle: its owner hears "closed" and closes it.
  if (self->callbacks_.close_requested) self->callbacks_.close_requested();
}

// Only records the loss. The wrapper stays until its owner releases it, and the destructor then
// skips destroying the widget again.
void GtkChildView::on_widget_destroyed(GtkWidget*, gpointer data) { static_cast<GtkChildView*>(data)->destroyed_ = true; }

void GtkChildView::watch_download(WebKitDownload* download) {
  page_made_load_ = false;  // a link with a download name became this download: no load follows
  // Shared by both handlers below and owned by the "finished" connection, whose destroy notify
  // deletes it when that connection ends. The "failed" handler must not free it, as WebKit emits
  // "finished" after a failure too.
  auto* watch = new DownloadWatch{callbacks_, false};
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer w) {
                     static_cast<DownloadWatch*>(w)->failed = true;
                   }),
                   watch);
  g_signal_connect_data(
      download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer w) {
        auto* state = static_cast<DownloadWatch*>(w);
        const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(d));
        // A failed download reports no path and false. A successful one can also lack a path, when
        // its file name does not convert to text, so the last argument tells success and not the
        // path.
        if (state->callbacks.download_finished)
          state->callbacks.download_finished(uri ? uri : "", state->failed ? std::nullopt : saved_path(d), !state->failed);
      }),
      watch, +[](gpointer w, GClosure*) { delete static_cast<DownloadWatch*>(w); }, GConnectFlags(0));
}

Result<void> GtkChildView::focus() {
  if (auto ok = check(); !ok) return ok;
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

Result<void> GtkChildView::reload() {
  if (auto ok = check(); !ok) return ok;
  webkit_web_view_reload(view_);
  return {};
}

Result<void> GtkChildView::go_back() {
  if (auto ok = check(); !ok) return ok;
  webkit_web_view_go_back(view_);
  return {};
}

Result<void> GtkChildView::go_forward() {
  if (auto ok = check(); !ok) return ok;
  webkit_web_view_go_forward(view_);
  return {};
}

Result<bool> GtkChildView::can_go_back() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return webkit_web_view_can_go_back(view_) != FALSE;
}

Result<bool> GtkChildView::can_go_forward() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return webkit_web_view_can_go_forward(view_) != FALSE;
}

// Success means only that the load was requested. The navigation still passes on_decide_policy,
// where the owner's callback can refuse it.
Result<void> GtkChildView::navigate(const std::string& url) {
  if (auto ok = check(); !ok) return ok;
  webkit_web_view_load_uri(view_, url.c_str());
  return {};
}

Result<std::string> GtkChildView::url() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return uri_of(view_);
}

// Only stores the rectangle and asks for a new layout; GTK calls place_child later, and that reads
// it. Once fill_page has run, the stored value no longer affects the placement.
Result<void> GtkChildView::set_bounds(const framework::ViewRect& bounds) {
  if (auto ok = check(); !ok) return ok;
  bounds_ = bounds;
  gtk_widget_queue_resize(GTK_WIDGET(overlay_));
  return {};
}

// Nothing here resets the flag, so the change lasts for the life of the view. From then on
// place_child returns FALSE and the overlay places the view itself.
void GtkChildView::fill_page() {
  fills_page_ = true;
  gtk_widget_queue_resize(GTK_WIDGET(overlay_));
}

// Returns the rectangle as it was asked for, before rounding and the one-pixel minimum, and not
// what GTK allocated.
Result<framework::ViewRect> GtkChildView::bounds() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return bounds_;
}

Result<void> GtkChildView::set_visible(bool visible) {
  if (auto ok = check(); !ok) return ok;
  gtk_widget_set_visible(GTK_WIDGET(view_), visible);
  return {};
}

// WebKitGTK has no memory-target setting; hidden views simply stop painting.
Result<void> GtkChildView::set_low_memory_target(bool) { return check(); }

// Makes WebKit's asynchronous cookie query synchronous by running the main loop until the answer
// arrives. Other handlers can run during the call, so callers must expect state to change around
// it. After the wait only local data is used, no members.
Result<std::vector<framework::ViewCookie>> GtkChildView::cookies(const std::string& url) {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view_));
  WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(data);
  struct Wait {
    bool done = false;
    GList* cookies = nullptr;
    GErrorPtr error;
  };
  auto wait = std::make_shared<Wait>();
  // A C callback takes only a plain pointer, so a heap copy of the shared pointer carries one
  // share of the state through it. The callback takes that copy over and deletes it on return.
  auto* keep = new std::shared_ptr<Wait>(wait);
  webkit_cookie_manager_get_cookies(
      manager, url.c_str(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Wait>> held(static_cast<std::shared_ptr<Wait>*>(data));
        Wait& state = **held;
        state.cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, state.error.out());
        // Set last, once the list and the error are in place, because it ends the wait.
        state.done = true;
      },
      keep);
  // Other events keep running meanwhile, as on any nested wait of the main thread.
  while (!wait->done) g_main_context_iteration(nullptr, TRUE);
  if (wait->error) return framework::fail(Error::io(wait->error.message("cookies unavailable")));
  std::vector<framework::ViewCookie> out;
  for (GList* item = wait->cookies; item; item = item->next) out.push_back(to_view_cookie(static_cast<SoupCookie*>(item->data)));
  // The finish call hands over both the list and its cookies, so both are freed after copying. No
  // matching cookies means a null list, which skips the loop and gives an empty vector.
  g_list_free_full(wait->cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  return out;
}

}  // namespace zuvi::platform::gtk
