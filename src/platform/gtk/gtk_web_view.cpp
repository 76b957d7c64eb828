#include "platform/gtk/gtk_web_view.h"

#include <cstdio>

#include "framework/application.h"
#include "platform/gtk/web_context.h"

namespace zuvi::platform::gtk {

namespace {

framework::Error gone() { return framework::Error::not_found("web view destroyed"); }

}  // namespace

GtkWebViewImpl::GtkWebViewImpl(std::string label, std::weak_ptr<GtkRegistry> registry,
                               const BrowserSwitches& switches, framework::Rgba background)
    : label_(std::move(label)),
      registry_(std::move(registry)),
      bridge_(registry_, label_, label_, [this] { return url(); }),
      crash_recovery_(registry_.lock()->crash_reload_window) {
  auto shared = registry_.lock();
  app_origin_ = shared->app_origin;

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  // Script reads of the clipboard then go through the permission request (and so through the
  // page), never silently from any frame; the app copies through the shell's own command, and
  // typing or pasting by hand needs no setting.
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !switches.autoplay_without_gesture);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", switches.autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
      nullptr);

  // The proxy belongs to the shared context: the first view's switches set it for all of them.
  shared->web_context->apply_switches(switches);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared->web_context->get(),
                                       "user-content-manager", bridge_.content(), "settings", settings,
                                       "website-policies", policies, "is-controlled-by-automation",
                                       shared->automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(policies);
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));

  GdkRGBA rgba{background.red / 255.0, background.green / 255.0, background.blue / 255.0, background.alpha / 255.0};
  webkit_web_view_set_background_color(view_, &rgba);

  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWebViewImpl::on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebViewImpl::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkWebViewImpl::on_create), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkWebViewImpl::on_load_failed), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkWebViewImpl::on_permission), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(&GtkWebViewImpl::on_resource), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWebViewImpl::on_process_terminated), this);
}

GtkWebViewImpl::~GtkWebViewImpl() { detach(); }

void GtkWebViewImpl::detach() {
  bridge_.detach();
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    view_ = nullptr;
  }
}

bool GtkWebViewImpl::on_app_origin(const std::string& url) const { return framework::is_on_origin(url, app_origin_); }

std::string GtkWebViewImpl::url() const { return view_ ? committed_url_ : std::string(); }

std::string GtkWebViewImpl::loading_url() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

framework::Result<void> GtkWebViewImpl::navigate(const std::string& url) {
  if (!view_) return framework::fail(gone());
  const auto absolute = framework::resolve_app_url(app_origin_, url);
  allowed_once_ = absolute;
  webkit_web_view_load_uri(view_, absolute.c_str());
  return {};
}

framework::Result<void> GtkWebViewImpl::evaluate_script(const std::string& script) {
  if (!view_) return framework::fail(gone());
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

void GtkWebViewImpl::deliver_event(const std::string& event, const framework::OutJson& payload) {
  if (!view_) return;
  // JSON text is a valid script literal; "replace" keeps bad UTF-8 from throwing.
  const auto name = nlohmann::json(event).dump();
  const auto data = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto script = "window.__ZUVI_SHELL_DELIVER__&&window.__ZUVI_SHELL_DELIVER__(" + name + "," + data + ")";
  (void)evaluate_script(script);
}

void GtkWebViewImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  auto registry = self->registry_.lock();
  if (!registry) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    // The old document is gone only now: a load that is cancelled before it commits (the
    // navigation limit, a failed request) leaves the page, its listeners and its views alone.
    self->committed_url_ = self->loading_url();
    if (registry->on_view_gone) registry->on_view_gone(self->label_);
    if (registry->on_page_load) registry->on_page_load(*self, {framework::PageLoadStage::Started, self->committed_url_});
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->first_load_finished_ = true;
    self->allowed_once_.clear();
    if (registry->on_page_load) registry->on_page_load(*self, {framework::PageLoadStage::Finished, self->url()});
  }
}

gboolean GtkWebViewImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self_ptr) {
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  // Frame navigations are not told apart from top-level ones here (mini-app iframes must
  // load), so the top-level limit lives in on_resource. Decided here: new windows, which never
  // open inside the app, and page-made content, which is saved only when the user asked for it
  // (its frames may still show what they made).
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!is_page_made_content(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)))) {
      return FALSE;
    }
    return self->page_made_.decide_response(response, true);
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    if (is_page_made_content(uri_text)) self->page_made_.note_navigation(action);
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  const std::string uri = uri_text ? uri_text : "";
  webkit_policy_decision_ignore(decision);
  self->hand_off(uri);
  return TRUE;
}

gboolean GtkWebViewImpl::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self_ptr) {
  // A top-level load off the app origin was handed to the system (or refused) in on_resource.
  // For a scheme WebKit cannot load (smb:, mailto:) it still fails afterwards, and WebKit's own
  // error page would replace the app page: the app page stays instead.
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  const std::string failed = uri ? uri : "";
  return self->on_app_origin(failed) || failed == self->allowed_once_ ? FALSE : TRUE;
}

GtkWidget* GtkWebViewImpl::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self_ptr) {
  // window.open (links with a target pass the new-window decision above first): app windows
  // open no windows of their own, the link goes to the system instead.
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  static_cast<GtkWebViewImpl*>(self_ptr)->hand_off(uri_text ? uri_text : "");
  return nullptr;
}

void GtkWebViewImpl::on_resource(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                 gpointer self_ptr) {
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  // The main resource is the top frame's document: the one navigation of an app window that
  // must stay on the app origin (or be what the shell itself asked for). Anything else is
  // cancelled before it commits, so the app page stays as it was, and goes to the browser.
  // Policy decisions cannot do this: they do not tell top frames from iframes.
  if (resource != webkit_web_view_get_main_resource(view)) return;
  const char* uri_text = webkit_uri_request_get_uri(request);
  // Page-made content never shows as the page: its response decision saves it or drops it.
  if (is_page_made_content(uri_text)) return;
  const std::string uri = uri_text ? uri_text : "";
  if (self->on_app_origin(uri) || uri == self->allowed_once_ || uri == "about:blank") return;
  webkit_web_view_stop_loading(view);
  self->hand_off(uri);
}

void GtkWebViewImpl::hand_off(const std::string& uri) const {
  if (uri.empty() || uri == "about:blank" || on_app_origin(uri)) return;
  auto registry = registry_.lock();
  if (registry && registry->open_externally) registry->open_externally(uri);
}

namespace {

// What a permission request asks for, in the words the page hears; null for anything else.
const char* permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return "display";
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return "camera-microphone";
    return video ? "camera" : "microphone";
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return "device-info";
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return "clipboard";
  return nullptr;
}

}  // namespace

gboolean GtkWebViewImpl::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  const char* kind = permission_kind(request);
  auto registry = self->registry_.lock();
  // Devices and the clipboard only ever for the app's own pages, and then only as their page
  // decides: WebKit does not say whether the page or a frame inside it asks.
  if (!kind || !self->on_app_origin(self->url()) || !registry || !registry->on_permission_request) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  g_object_ref(request);
  registry->on_permission_request(self->label_, kind, [request](bool granted) {
    if (granted) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    g_object_unref(request);
  });
  return TRUE;
}

void GtkWebViewImpl::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                           gpointer self_ptr) {
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the shell itself ended it
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit";
  auto registry = self->registry_.lock();
  // Only a crash hints at the GPU stack; running out of memory does not.
  const bool first_load = !self->first_load_finished_;
  if (reason == WEBKIT_WEB_PROCESS_CRASHED && first_load && registry && registry->on_first_load_crash) {
    registry->on_first_load_crash(self->label_);
  }
  // Reload instead of leaving a dead window, but not in a loop when the page itself kills it.
  if (self->crash_recovery_.on_crash(CrashRecovery::Clock::now()) == CrashRecovery::Action::Reload) {
    std::fprintf(stderr, "[zuvi-desktop] web process of %s %s; reloading\n", self->label_.c_str(), why);
    webkit_web_view_reload(view);
    return;
  }
  std::fprintf(stderr, "[zuvi-desktop] web process of %s %s again; showing the error page\n", self->label_.c_str(),
               why);
  std::string url = self->loading_url();
  if (url.empty()) url = self->app_origin_ + "/";
  self->allowed_once_ = url;  // the error page's reload button asks for this URL again
  const auto page = crash_error_page(url, std::string("web process ") + why);
  webkit_web_view_load_alternate_html(view, page.c_str(), url.c_str(), nullptr);
}

}  // namespace zuvi::platform::gtk
