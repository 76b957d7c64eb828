/*
 * Creates web views inside application windows and decides which WebKit context each one uses. A
 * view opened by a page joins its opener's context; any other gets one chosen by data folder and
 * by whether it is ephemeral. Each new context is wired once for storage, the internal scheme and
 * downloads, so its views share all three. The download folder travels as a shared pointer held by
 * the signal connections, so handlers do not depend on the host staying alive.
 */
#include "platform/gtk/gtk_native_view_host.h"

#include <fmt/format.h>

#include <cstdio>

#include "platform/gtk/download_names.h"
#include "platform/gtk/gtk_child_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_manager.h"
#include "platform/gtk/storage_folder.h"

namespace zuvi::platform::gtk {

using framework::Error;
using framework::Result;

namespace {

constexpr const char* kInternalScheme = "zuvi-view-internal";

// Every request of a view's internal scheme gets 404 with an empty body.
void answer_internal_view_request(WebKitURISchemeRequest* request, gpointer) {
  // The response and the stream are created here and WebKit takes its own references, so both are
  // released at the end.
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

using HeldFolder = std::shared_ptr<const std::filesystem::path>;

// A view's download goes into the download folder under a safe name of its own: a new file is
// reserved first, so nothing the user has is ever replaced.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer held) {
  const auto& folder = **static_cast<HeldFolder*>(held);
  // WebKit may suggest no name; the empty string then goes through the same naming step.
  auto reserved = reserve_download_file(folder, safe_download_name(suggested ? suggested : ""));
  gchar* uri = reserved ? g_filename_to_uri(reserved->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    std::fprintf(stderr, "[zuvi-desktop] native view download not saved: %s\n",
                 reserved ? "the file name cannot be written as a URI" : reserved.error().message.c_str());
    // No destination has been set at this point, so the failure handler finds no path and leaves
    // the disk alone.
    webkit_download_cancel(download);
    return TRUE;
  }
  // The reserved file already exists, and without this WebKit would refuse to write to it.
  webkit_download_set_allow_overwrite(download, TRUE);  // only the empty file reserved above
  webkit_download_set_destination(download, uri);
  g_free(uri);
  // TRUE tells WebKit the destination is settled here and stops other handlers of the signal.
  return TRUE;
}

// A failed download leaves no empty reserved file behind.
void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  const char* destination = webkit_download_get_destination(download);
  gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
  if (!path) return;
  std::error_code error;
  // Only a file of zero bytes is removed; one that received data stays. The error_code overloads
  // do not throw, and file_size reports failure as a huge value, which is not 0.
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 && !error) {
    std::filesystem::remove(path, error);
  }
  g_free(path);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer held) {
  // Each download gets its own heap copy of the folder pointer, freed with the connection, because
  // the one passed in belongs to the context's handler.
  g_signal_connect_data(download, "decide-destination", G_CALLBACK(&on_decide_destination),
                        new HeldFolder(*static_cast<HeldFolder*>(held)),
                        [](gpointer data, GClosure*) { delete static_cast<HeldFolder*>(data); }, GConnectFlags(0));
  g_signal_connect(download, "failed", G_CALLBACK(&on_download_failed), nullptr);
  if (auto* view = GtkChildView::from_widget(webkit_download_get_web_view(download))) view->watch_download(download);
}

}  // namespace

// An empty download folder means the user's own one, resolved once here and then shared by every
// context.
GtkNativeViewHost::GtkNativeViewHost(GtkWindowManager& windows, std::filesystem::path local_data,
                                     std::filesystem::path download_folder)
    : windows_(windows),
      local_data_(std::move(local_data)),
      download_folder_(std::make_shared<const std::filesystem::path>(
          download_folder.empty() ? user_download_folder() : std::move(download_folder))) {}

GtkNativeViewHost::~GtkNativeViewHost() = default;

GtkNativeViewHost::ContextHandle GtkNativeViewHost::context_for(const std::filesystem::path& folder, bool ephemeral) {
  if (!ephemeral) {
    // Held strongly: a persistent folder keeps one context for the host's lifetime, so two views
    // on the same folder never open its storage through separate contexts.
    auto& kept = persistent_[folder.string()];
    if (!kept) kept = new_context(folder, false);
    return kept;
  }
  // Must come before the lookup below. A newly inserted entry is an empty weak pointer, which
  // counts as expired, so a later sweep would erase it and leave the reference dangling.
  std::erase_if(ephemeral_, [](const auto& entry) { return entry.second.expired(); });
  auto& remembered = ephemeral_[folder.string()];
  // Ephemeral contexts are held weakly: views with the same folder key share a session while one
  // of them is open, and after the last handle goes the next view starts with an empty one.
  if (auto open = remembered.lock()) return open;
  auto fresh = new_context(folder, true);
  remembered = fresh;
  return fresh;
}

GtkNativeViewHost::ContextHandle GtkNativeViewHost::new_context(const std::filesystem::path& folder, bool ephemeral) {
  // Explicit base folders and an SQLite cookie file of its own for a persistent partition (a
  // damaged folder is moved aside first); an ephemeral one keeps everything in memory.
  if (!ephemeral) prepare_storage_folder(folder);
  WebKitWebsiteDataManager* data =
      ephemeral ? webkit_website_data_manager_new_ephemeral()
                : webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                                  (folder / "cache").c_str(), nullptr);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  if (!ephemeral) {
    // Set before a view can use the context, so cookies go to the file from the first request on.
    const std::string cookies = (folder / kCookieDatabase).string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  // The context holds its own reference to the data manager.
  g_object_unref(data);
  // Schemes are registered per context, so each new one needs this.
  webkit_web_context_register_uri_scheme(context, kInternalScheme, &answer_internal_view_request, nullptr, nullptr);
  g_signal_connect_data(context, "download-started", G_CALLBACK(&on_download_started), new HeldFolder(download_folder_),
                        [](gpointer data, GClosure*) { delete static_cast<HeldFolder*>(data); }, GConnectFlags(0));
  // The handle takes over the reference from g_object_new; the context is released when the last
  // view or map entry drops it.
  return ContextHandle(context, [](WebKitWebContext* dropped) { g_object_unref(dropped); });
}

Result<std::unique_ptr<framework::ChildWebView>> GtkNativeViewHost::create_child_view(framework::ChildViewOptions options) {
  auto window = windows_.gtk_window(options.window_label);
  if (!window || !window->gtk_window())
    return framework::fail(Error::not_found(fmt::format("no window {}", options.window_label)));

  WebKitSettings* settings = webkit_settings_new();
  // Lets page scripts ask for a new window without a user gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());

  WebKitWebView* view = nullptr;
  ContextHandle context;
  // Null for an ordinary view, and also for a request of another type, which is then treated as
  // ordinary.
  auto* request = dynamic_cast<GtkNewWindowRequest*>(options.new_window.get());
  if (request) {
    // A page's new window shares the opener's web process and context.
    auto* opener = GtkChildView::from_widget(request->opener);
    // The opener can be gone by the time its request is served. The settings are not yet owned by
    // a view, so they are released by hand.
    if (!opener) {
      g_object_unref(settings);
      return framework::fail(Error::not_found("the opening view has closed"));
    }
    // The data folder and ephemeral flag in the options are not consulted on this path; the
    // opener's storage applies.
    context = opener->context();
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", request->opener, "settings", settings, nullptr));
  } else {
    context = context_for(options.data_folder, options.ephemeral);
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings", settings, nullptr));
  }
  // The view keeps its own reference to the settings.
  g_object_unref(settings);

  // Copied out because the options are moved into the child before the load.
  const std::string url = options.url;
  GtkOverlay* overlay = overlay_of(window->gtk_window());
  auto child = std::make_unique<GtkChildView>(view, overlay, std::move(context), std::move(options));
  // WebKit itself loads the address into a window that a page opened. The request now belongs to
  // the moved options, so it is only compared with null here.
  if (!request) webkit_web_view_load_uri(view, url.c_str());
  return std::unique_ptr<framework::ChildWebView>(std::move(child));
}

Result<std::filesystem::path> GtkNativeViewHost::local_data_folder() const {
  // An empty path stands for an unknown folder and is reported as an error instead of being
  // returned.
  if (local_data_.empty()) return framework::fail(Error::not_found("the local data folder is unknown"));
  return local_data_;
}

std::string GtkNativeViewHost::engine_description() const {
  // These calls report the library loaded at run time, which can differ from the headers used to
  // build.
  return fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                     webkit_get_micro_version());
}

}  // namespace zuvi::platform::gtk
