/*
 * Shows a file chooser on the main loop while the asking thread waits for the result. That thread
 * enters a pending record in a shared book, hands a reference to the main context and blocks on a
 * future. The chooser's response signal and a shutdown both end in answer(), which fulfils the
 * promise. The book's mutex guards its closed flag, its list and each record's answered flag.
 * Record and book are reference counted, so a late callback still finds both.
 */
#include "platform/gtk/gtk_file_dialogs.h"

#include <cctype>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_manager.h"

namespace zuvi::platform::gtk {

// One dialog in flight: created by the waiting thread, shown and answered on the main loop.
struct PendingFileDialog {
  framework::FileDialogRequest request;
  GtkFileDialogs::ParentLookup parent_of;
  std::shared_ptr<GtkFileDialogs::Book> book;
  // A second set_value would throw std::future_error; the answered flag keeps answer() from
  // reaching it twice.
  std::promise<std::optional<framework::PickedItem>> answer;
  bool answered = false;                   // guarded by the book's mutex
  GtkFileChooserNative* native = nullptr;  // main thread only; set while the dialog is shown
};

struct GtkFileDialogs::Book {
  std::mutex mutex;
  // Read under the same lock that adds to the open list, so no dialog can slip in after close_all
  // has taken its copy.
  bool closed = false;
  std::vector<std::shared_ptr<PendingFileDialog>> open;
};

namespace {

using PendingRef = std::shared_ptr<PendingFileDialog>;

// Deletes one heap-held shared_ptr, not the record; the record goes with its last reference.
void drop_ref(gpointer ref) { delete static_cast<PendingRef*>(ref); }
void drop_ref_closure(gpointer ref, GClosure*) { drop_ref(ref); }

GtkFileChooserAction action_for(framework::FileDialogKind kind) {
  switch (kind) {
    case framework::FileDialogKind::SaveFile: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case framework::FileDialogKind::PickFolder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case framework::FileDialogKind::PickFile: break;
  }
  // PickFile breaks out of the switch to get here, and so would a value outside the enumerators.
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// GTK gives the caller ownership of both strings, hence a g_free on each branch.
std::optional<framework::PickedItem> chosen_item(GtkFileChooser* chooser) {
  if (gchar* filename = gtk_file_chooser_get_filename(chooser)) {
    framework::PickedItem item{framework::PickedItem::Kind::Path, filename};
    g_free(filename);
    return item;
  }
  // Not a local file (a remote location): hand back its URI.
  if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
    framework::PickedItem item{framework::PickedItem::Kind::Url, uri};
    g_free(uri);
    return item;
  }
  return std::nullopt;
}

// Gives back the reference that gtk_file_chooser_native_new returned, in a later loop turn.
gboolean release_dialog(gpointer native) {
  g_object_unref(native);
  return G_SOURCE_REMOVE;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data);

enum class Release { AfterSignal, Now };

// Answers the waiting caller once: the first answer wins, later ones (a response racing the
// shutdown) are ignored. The dialog is let go of with the answer.
void answer(const PendingRef& pending, std::optional<framework::PickedItem> item, Release release) {
  {
    std::lock_guard lock(pending->book->mutex);
    if (pending->answered) return;
    pending->answered = true;
    std::erase(pending->book->open, pending);
  }
  // The exchange leaves the record without a handle, so the dialog is released once. A record
  // answered before show_dialog ran has none and goes straight to the promise.
  if (GtkFileChooserNative* native = std::exchange(pending->native, nullptr)) {
    // Matched by function because the handler's data pointer is not known here. After this no
    // further response can arrive, and the handler's PendingRef is let go.
    g_signal_handlers_disconnect_matched(native, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(on_response), nullptr);
    if (release == Release::AfterSignal) {
      g_idle_add(release_dialog, native);  // not inside its own signal
    } else {
      // No loop may run again: close the window now.
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
      g_object_unref(native);
    }
  }
  // Done last and outside the lock: the waiting thread may resume at once, and by then the record
  // is off the list and its dialog is dealt with.
  pending->answer.set_value(std::move(item));
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const PendingRef pending = *static_cast<PendingRef*>(data);  // the handler's own copy goes with it
  std::optional<framework::PickedItem> item;
  // Any other response, such as cancel or closing the window, leaves the item empty, so the caller
  // gets nullopt.
  if (response == GTK_RESPONSE_ACCEPT) item = chosen_item(GTK_FILE_CHOOSER(dialog));
  answer(pending, std::move(item), Release::AfterSignal);
}

void configure(GtkFileChooser* chooser, const framework::FileDialogRequest& request) {
  if (request.start_folder) {
    const std::string& start = *request.start_folder;
    // A path that does not exist is also treated as a folder; only an existing non-directory takes
    // the other branch.
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR) || !g_file_test(start.c_str(), G_FILE_TEST_EXISTS)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());  // a file: open beside it, selected
    }
  }
  if (request.kind == framework::FileDialogKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.file_name) gtk_file_chooser_set_current_name(chooser, request.file_name->c_str());
  }
  for (const auto& filter : request.filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // A file passes the filter when one of its patterns matches, so "png" and "jpg" in one
      // filter show both kinds.
      gtk_file_filter_add_pattern(file_filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
  }
}

gboolean show_dialog(gpointer data) {
  const PendingRef pending = *static_cast<PendingRef*>(data);
  {
    std::lock_guard lock(pending->book->mutex);
    if (pending->answered) return G_SOURCE_REMOVE;  // closed before it could be shown
  }
  GtkWindow* parent = nullptr;
  if (pending->request.parent_window && pending->parent_of) parent = pending->parent_of(*pending->request.parent_window);
  const char* title = pending->request.title ? pending->request.title->c_str() : nullptr;
  // This reference is not floating: the record owns it until answer() takes it out.
  pending->native = gtk_file_chooser_native_new(title, parent, action_for(pending->request.kind), nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->native), TRUE);
  configure(GTK_FILE_CHOOSER(pending->native), pending->request);
  // The handler needs a heap reference of its own, since the one in data is freed by drop_ref once
  // this callback is done.
  g_signal_connect_data(pending->native, "response", G_CALLBACK(on_response), new PendingRef(pending), drop_ref_closure,
                        GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->native));
  return G_SOURCE_REMOVE;
}

}  // namespace

// Each ASCII letter becomes a two-letter set and other characters are copied: "mp3" gives
// "*.[mM][pP]3".
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    // std::isalpha is undefined for negative values, which a plain char can hold for bytes above
    // 127.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkFileDialogs::ParentLookup backend_parent_lookup(GtkBackend& backend) {
  // Holds the backend by reference, so the backend must outlive every use of this function. An
  // unknown label, another window type or a closed window gives nullptr.
  return [&backend](std::string_view label) -> GtkWindow* {
    const auto window = backend.windows().get_window(label);
    const auto* gtk_window = dynamic_cast<const GtkWindowImpl*>(window.get());
    return gtk_window && gtk_window->alive() ? gtk_window->gtk_window() : nullptr;
  };
}

GtkFileDialogs::GtkFileDialogs(ParentLookup parent_of)
    : parent_of_(std::move(parent_of)), book_(std::make_shared<Book>()) {}

GtkFileDialogs::~GtkFileDialogs() = default;

std::optional<framework::PickedItem> GtkFileDialogs::pick_blocking(const framework::FileDialogRequest& request) {
  // A running main loop owns the default context, so the owner is the thread that would have to
  // show the dialog; waiting here would block it for good.
  if (g_main_context_is_owner(g_main_context_default())) {
    std::fputs("[zuvi-desktop] a file dialog was asked for on the main thread; answered nothing\n", stderr);
    return std::nullopt;
  }
  auto pending = std::make_shared<PendingFileDialog>();
  pending->request = request;
  pending->parent_of = parent_of_;
  pending->book = book_;
  // Taken before the hand-over below, which moves pending away and after which the answer may come
  // at any moment.
  auto answer = pending->answer.get_future();
  {
    std::lock_guard lock(book_->mutex);
    if (book_->closed) return std::nullopt;  // the application is ending
    book_->open.push_back(pending);
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, show_dialog, new PendingRef(std::move(pending)), drop_ref);
  return answer.get();
}

void GtkFileDialogs::close_all() {
  std::vector<PendingRef> open;
  {
    std::lock_guard lock(book_->mutex);
    book_->closed = true;
    // Copied because answer() locks the same mutex and erases from the book's list: looping under
    // the lock would deadlock, and looping over the list itself would break the iteration.
    open = book_->open;
  }
  for (const auto& pending : open) answer(pending, std::nullopt, Release::Now);
}

}  // namespace zuvi::platform::gtk
