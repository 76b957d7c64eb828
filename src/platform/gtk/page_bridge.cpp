/*
 * Connects the script in an app page to the shell. A PageBridge builds the user content manager,
 * injects the script with its configuration and registers a message handler that expects a reply.
 * Each posted message gets a PendingReply, which travels inside the answer callback handed to the
 * registry's page-message handler. That callback may run later and on another thread; the work on
 * WebKit objects is posted back to the main loop. An alive flag shared by the bridge and its
 * pending replies turns answers into no-ops after detach.
 */
#include "platform/gtk/page_bridge.h"

#include <nlohmann/json.hpp>

#include <atomic>

#include "framework/event_loop.h"
#include "framework/json.h"
#include "framework/page_channel.h"
#include "platform/gtk/gtk_monitors.h"

namespace zuvi::platform::gtk {

std::string_view bridge_script();  // generated from bridge/bridge.js

namespace {

constexpr const char* kHandlerName = "zuvi";
constexpr std::string_view kConfigPlaceholder = "/*@ZUVI_BRIDGE_CONFIG@*/ null";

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
  // Shared with the bridge rather than pointing to it, so it can still be read after the bridge is
  // destroyed.
  std::shared_ptr<bool> view_alive;
  framework::EventLoop* loop = nullptr;
  std::atomic<bool> answered{false};

  ~PendingReply() {
    // The lambda copies the raw pointers because it may run after this object is gone.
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
    // Strings that are not valid UTF-8 get replacement characters; the default error handler would
    // throw here.
    const auto text = envelope.dump(-1, ' ', false, framework::OutJson::error_handler_t::replace);
    JSCValue* result = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
  }
};

}  // namespace

PageBridge::PageBridge(std::weak_ptr<GtkRegistry> registry, std::string window_label, std::string web_view_label,
                       std::function<std::string()> page_url)
    : registry_(std::move(registry)),
      window_label_(std::move(window_label)),
      web_view_label_(std::move(web_view_label)),
      page_url_(std::move(page_url)) {
  auto shared = registry_.lock();
  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The bridge goes only into top frames of the app origin. WebKit's patterns cannot name a
  // port (the development origin has one), so the pattern names scheme and host and the
  // script itself stops unless the page is on the app origin exactly, port included.
  const std::string pattern = bridge_url_pattern(shared ? shared->app_origin : std::string());
  const char* allow[] = {pattern.c_str(), nullptr};
  const auto source = shared ? bridge_source(*shared) : std::string();
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kHandlerName, nullptr);
  // The detail after the double colon must equal kHandlerName, or messages posted to that handler
  // do not arrive here.
  g_signal_connect(content_.get(), "script-message-with-reply-received::zuvi", G_CALLBACK(&PageBridge::on_message),
                   this);
}

PageBridge::~PageBridge() { detach(); }

// Can run more than once: the destructor calls it again after an explicit detach, and the empty
// content_ ends that second run early. The flag is cleared first, so pending answers see the page
// as gone.
void PageBridge::detach() {
  *alive_ = false;
  if (!content_) return;
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), kHandlerName);
  content_ = {};
}

std::string PageBridge::bridge_source(const GtkRegistry& registry) const {
  nlohmann::json config{{"key", registry.invoke_key},
                        {"windowLabel", window_label_},
                        {"webViewLabel", web_view_label_},
                        {"origin", registry.app_origin},
                        {"placesWindows", display_places_windows()}};
  std::string source(bridge_script());
  const auto at = source.rfind(kConfigPlaceholder);
  // The placeholder includes the word null, so the script has a valid expression there before
  // substitution too. The JSON object replaces all of it, since a leftover null after the object
  // would be a syntax error. rfind picks the last occurrence.
  if (at != std::string::npos) source.replace(at, kConfigPlaceholder.size(), config.dump());
  return source;
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self_ptr) {
  auto* self = static_cast<PageBridge*>(self_ptr);
  auto registry = self->registry_.lock();
  auto pending = std::make_shared<PendingReply>();
  // The handler may answer long after this signal returns, so the reply and its context need
  // references of their own; ~PendingReply gives them back.
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  pending->view_alive = self->alive_;
  pending->loop = registry ? registry->loop : nullptr;
  framework::EventLoop* loop = pending->loop;
  framework::PageReply answer = [pending, loop](bool ok, framework::OutJson result) {
    // The exchange is atomic, so when two threads answer at once one wins and the other returns
    // without touching the reply.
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
  // The labels come from the bridge and the URL is read as the message arrives; only the body is
  // the page's own text.
  framework::PageMessage message{self->window_label_, self->web_view_label_, self->page_url_(), body.str()};
  registry->on_page_message(std::move(message), std::move(answer));
  // TRUE tells WebKit that the reply is taken care of, even when the answer comes later.
  return TRUE;
}

}  // namespace zuvi::platform::gtk
