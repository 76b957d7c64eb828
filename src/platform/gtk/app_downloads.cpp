/*
 * Lets the user decide where each download of a WebKit context is saved. `on_started` hooks two
 * handlers onto a new download; when WebKit asks for a destination, `on_decide_destination` runs
 * the chooser, whose answer sets the destination or cancels. Downloads can outlive the
 * `AppDownloads` object, so their handlers get no pointer to it, just a share of the chooser.
 */
#include "platform/gtk/app_downloads.h"

#include <cstdio>
#include <memory>

#include "platform/gtk/download_names.h"

namespace zuvi::platform::gtk {

namespace {

GtkWindow* toplevel_of(WebKitWebView* view) {
  if (!view) return nullptr;
  // For a view that sits in no window this returns the topmost widget, which need not be a window,
  // hence the type check; the dialog then has no parent.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

struct DialogRequest {
  std::function<void(std::optional<std::filesystem::path>)> answer;
};

// Takes over the request allocated in `native_save_dialog` and frees it on return. A response
// other than accept, or a choice with no local file name, answers with nothing.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = filename;
      g_free(filename);
    }
  }
  // Disconnecting keeps a second response from reaching the freed request. The dialog is still
  // emitting its signal here, so its reference is dropped from an idle callback.
  g_signal_handlers_disconnect_by_data(dialog, data);
  g_idle_add([](gpointer native) -> gboolean { g_object_unref(native); return G_SOURCE_REMOVE; }, dialog);
  request->answer(std::move(chosen));
}

}  // namespace

DownloadPathChooser native_save_dialog() {
  return [](GtkWindow* parent, const std::string& suggested_name,
            std::function<void(std::optional<std::filesystem::path>)> answer) {
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, user_download_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    g_signal_connect(native, "response", G_CALLBACK(on_dialog_response), new DialogRequest{std::move(answer)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  };
}

AppDownloads::AppDownloads(WebKitWebContext* context, DownloadPathChooser chooser)
    : context_(context),
      chooser_(std::make_shared<const DownloadPathChooser>(chooser ? std::move(chooser) : native_save_dialog())) {
  // The handler holds a bare `this`, which is why the destructor disconnects it; `context_` is not
  // referenced and must still exist then.
  started_handler_ = g_signal_connect(context_, "download-started", G_CALLBACK(&AppDownloads::on_started), this);
}

AppDownloads::~AppDownloads() {
  if (started_handler_) g_signal_handler_disconnect(context_, started_handler_);
}

void AppDownloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self_ptr) {
  auto* self = static_cast<AppDownloads*>(self_ptr);
  using Held = std::shared_ptr<const DownloadPathChooser>;
  // The download gets its own heap-held share of the chooser, deleted by the closure when the
  // handler goes away.
  g_signal_connect_data(
      download, "decide-destination", G_CALLBACK(&AppDownloads::on_decide_destination), new Held(self->chooser_),
      [](gpointer held, GClosure*) { delete static_cast<Held*>(held); }, GConnectFlags(0));
  g_signal_connect(download, "failed", G_CALLBACK(&AppDownloads::on_failed), nullptr);
}

gboolean AppDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer held) {
  const auto& chooser = **static_cast<std::shared_ptr<const DownloadPathChooser>*>(held);
  const std::string name = safe_download_name(suggested ? suggested : "");
  g_object_ref(download);  // kept until the dialog has answered
  chooser(toplevel_of(webkit_download_get_web_view(download)), name,
                 [download](std::optional<std::filesystem::path> chosen) {
                   if (!chosen) {
                     webkit_download_cancel(download);
                   } else if (gchar* uri = g_filename_to_uri(chosen->c_str(), nullptr, nullptr)) {
                     // The dialog has already asked before replacing a file.
                     webkit_download_set_allow_overwrite(download, TRUE);
                     webkit_download_set_destination(download, uri);
                     g_free(uri);
                   } else {
                     // A relative path has no file URI, so it ends here and the download is
                     // cancelled.
                     webkit_download_cancel(download);
                   }
                   g_object_unref(download);
                 });
  // TRUE marks the signal as handled; the destination may still be set after this returns, which
  // lets the dialog stay open.
  return TRUE;
}

void AppDownloads::on_failed(WebKitDownload* download, GError* error, gpointer) {
  // A cancelled dialog arrives here too, through `webkit_download_cancel`, and is not worth
  // logging.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string shown = std::string(uri ? uri : "?").substr(0, 200);  // data: URLs can be huge
  std::fprintf(stderr, "[zuvi-desktop] download of %s failed: %s\n", shown.c_str(), error ? error->message : "?");
}

}  // namespace zuvi::platform::gtk
