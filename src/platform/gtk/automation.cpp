/*
 * Lets WebKit automation sessions work on the app's own windows rather than on new ones.
 * `allow_automation` turns the feature on for a context; when a session starts,
 * `on_automation_started` gives it the app name and connects `on_create_web_view`, which hands out
 * a view that already exists.
 */
#include "platform/gtk/automation.h"

#include <cstdio>

#include "platform/gtk/gtk_window.h"

namespace zuvi::platform::gtk {

namespace {

struct AutomationHost {
  std::weak_ptr<GtkRegistry> registry;
  std::string app_name;
};

// Gives a borrowed pointer, or null when the window is closed or has no view or widget. The cast
// is unchecked and relies on the windows here holding `GtkWebViewImpl` views.
WebKitWebView* view_of(const std::shared_ptr<GtkWindowImpl>& window) {
  if (!window || !window->alive()) return nullptr;
  auto view = window->web_view();
  if (!view) return nullptr;
  auto* widget = std::static_pointer_cast<GtkWebViewImpl>(view)->widget();
  return widget ? WEBKIT_WEB_VIEW(widget) : nullptr;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* host = static_cast<AutomationHost*>(data);
  auto registry = host->registry.lock();
  if (!registry) return nullptr;
  // The window labelled `main` comes first; without a usable view there, the first window in map
  // order that has one is taken.
  if (auto main = registry->windows.find("main"); main != registry->windows.end()) {
    if (auto* view = view_of(main->second)) return view;
  }
  for (const auto& [label, window] : registry->windows) {
    if (auto* view = view_of(window)) return view;
  }
  std::fprintf(stderr, "[zuvi-desktop] automation asked for a view before any window exists\n");
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<AutomationHost*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host->app_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The host lives as long as the context, which outlives its sessions.
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), host);
  std::fprintf(stderr, "[zuvi-desktop] automation session %s started\n", webkit_automation_session_get_id(session));
}

}  // namespace

void allow_automation(WebKitWebContext* context, std::weak_ptr<GtkRegistry> registry, const std::string& app_name) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* host = new AutomationHost{std::move(registry), app_name};
  // The closure owns `host` and deletes it when the handler is removed, at the latest with the
  // context.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(&on_automation_started), host,
      [](gpointer data, GClosure*) { delete static_cast<AutomationHost*>(data); }, GConnectFlags{});
}

}  // namespace zuvi::platform::gtk
