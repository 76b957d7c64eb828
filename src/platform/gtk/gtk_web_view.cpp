#include "platform/gtk/gtk_web_view.h"

#include <atomic>
#include <cstdio>

#include "framework/application.h"
#include "platform/gtk/web_context.h"

namespace zuvi::platform::gtk {

std::string_view bridge_script();  // generated from bridge/bridge.js

namespace {

constexpr const char* kHandlerName = "zuvi";
constexpr std::string_view kConfigPlaceholder = "/*@ZUVI_BRIDGE_CONFIG@*/ null";

framework::Error gone() { return framework::Error::not_found("web view destroyed"); }

// "scheme://host/*" for an origin "scheme://host[:port]" (an IPv6 host keeps its brackets).
std::string bridge_url_pattern(std::string_view origin) {
  const auto scheme_end = origin.find("://");
  auto host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  if (host_start < origin.size() && origin[host_start] == '[') host_start = origin.find(']', host_start);
  const auto port = origin.find(':', host_start);
  return std::string(origin.substr(0, port)) + "/*";
}

// Everything a reply needs, released on the main thread whichever thread drops the last copy.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::shared_ptr<bool> view_alive;
  framework::EventLoop* loop = nullptr;
  std::atomic<bool> answered{false};

  ~PendingReply() {
    auto* reply_ptr = reply;
    auto* context_ptr = context;
    auto release = [reply_ptr, context_ptr] {
      webkit_script_message_reply_unref(reply_ptr);
      g_object_unref(context_ptr);
    };
    if (loop && !loop->is_main_thread()) {
      if (loop->post(release)) return;
    }
    release();
  }

  void answer(bool ok, const framework::OutJson& value) {
    if (!*view_alive) return;  // the page is gone; a late answer is a no-op
    framework::OutJson envelope{{"ok", ok}, {"value", value}};
    const auto text = envelope.dump(-1, ' ', false, framework::OutJson::error_handler_t::replace);
    JSCValue* result = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
  }
};

}  // namespace

GtkWebViewImpl::GtkWebViewImpl(std::string label, std::weak_ptr<GtkRegistry> registry,
                               const BrowserSwitches& switches, framework::Rgba background)
    : label_(std::move(label)), registry_(std::move(registry)), crash_recovery_(registry_.lock()->crash_reload_window) {
  auto shared = registry_.lock();
  app_origin_ = shared->app_origin;

  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The bridge goes only into top frames of the app origin. WebKit's patterns cannot name a
  // port (the development origin has one), so the pattern names scheme and host and the
  // script itself stops unless the page is on the app origin exactly, port included.
  const std::string pattern = bridge_url_pattern(app_origin_);
  const char* allow[] = {pattern.c_str(), nullptr};
  const auto source = bridge_source();
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kHandlerName, nullptr);
  g_signal_connect(content_.get(), "script-message-with-reply-received::zuvi", G_CALLBACK(&GtkWebViewImpl::on_message),
                   this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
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
                                       "user-content-manager", content_.get(), "settings", settings,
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
  *alive_flag_ = false;
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), kHandlerName);
  }
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    view_ = nullptr;
  }
}

std::string GtkWebViewImpl::bridge_source() const {
  nlohmann::json config{{"key", registry_.lock()->invoke_key},
                        {"windowLabel", label_},
                        {"webViewLabel", label_},
                        {"origin", app_origin_}};
  std::string source(bridge_script());
  const auto at = source.rfind(kConfigPlaceholder);
  if (at != std::string::npos) source.replace(at, kConfigPlaceholder.size(), config.dump());
  return source;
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

gboolean GtkWebViewImpl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self_ptr) {
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  auto registry = self->registry_.lock();
  auto pending = std::make_shared<PendingReply>();
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  pending->view_alive = self->alive_flag_;
  pending->loop = registry ? registry->loop : nullptr;
  framework::EventLoop* loop = pending->loop;
  framework::PageReply answer = [pending, loop](bool ok, framework::OutJson result) {
    if (pending->answered.exchange(true)) return;  // exactly once
    if (loop && !loop->is_main_thread()) {
      loop->post([pending, ok, result = std::move(result)] { pending->answer(ok, result); });
      return;
    }
    pending->answer(ok, result);
  };
  if (!registry || !registry->on_page_message) {
    answer(false, "the shell is not accepting commands");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    answer(false, "invalid invoke message");
    return TRUE;
  }
  GCharPtr body(jsc_value_to_string(value));
  framework::PageMessage message{self->label_, self->label_, self->url(), body.str()};
  registry->on_page_message(std::move(message), std::move(answer));
  return TRUE;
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

gboolean GtkWebViewImpl::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkWebViewImpl*>(self_ptr);
  const bool media = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
                     WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
  const bool clipboard = WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request);
  // Microphone, camera and clipboard only for the app's own pages.
  if ((media || clipboard) && self->on_app_origin(self->url())) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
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
