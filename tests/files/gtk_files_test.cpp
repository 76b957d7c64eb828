#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "files/clipboard_files.h"
#include "files/fs_dialog.h"
#include "files/workspace_picker.h"
#include "files_test_support.h"
#include "framework/main_thread_file_clipboard.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_file_dialogs.h"
#include "tests/platform/gtk_test_support.h"

namespace zuvi::files {
namespace {

using namespace std::chrono_literals;

// A running GTK backend with the main window open and the files facilities registered as the
// shell registers them.
class GtkFiles : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() == 0) ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    platform::gtk::GtkBackendOptions options;
    options.data_dir = dir_.path() / "data";
    options.cache_dir = dir_.path() / "cache";
    options.assets = &assets_;
    options.watch_system_shutdown = false;
    auto created = platform::gtk::GtkBackend::create(options);
    ASSERT_TRUE(created) << created.error().message;
    backend_ = std::move(*created);
    framework::WindowOptions main;
    main.label = "main";
    ASSERT_TRUE(backend_->windows().create_window(main));
    states_.manage<framework::FileClipboardHandle>(std::make_shared<framework::MainThreadFileClipboard>(*backend_));
    states_.manage<framework::DialogsHandle>(
        std::make_shared<platform::gtk::GtkFileDialogs>(platform::gtk::backend_parent_lookup(*backend_)));
  }
  void TearDown() override { backend_.reset(); }

  // Runs a command on the task runtime while this thread (the GTK main thread) pumps the loop.
  CommandAnswer run_pumping(framework::Task<CommandAnswer> task, const std::function<void()>& while_waiting = {}) {
    auto answer = std::async(std::launch::async, [this, task = std::move(task)]() mutable {
      return testing::run_command(tasks_, std::move(task));
    });
    const bool done = test::pump_until([&] {
      if (while_waiting) while_waiting();
      return answer.wait_for(0ms) == std::future_status::ready;
    });
    EXPECT_TRUE(done);
    return done ? answer.get() : std::unexpected(std::string("timed out"));
  }

  std::string clipboard_text(const char* target) {
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), gdk_atom_intern(target, FALSE));
    if (data == nullptr) return {};
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
    std::string text(bytes, static_cast<std::size_t>(std::max(0, gtk_selection_data_get_length(data))));
    gtk_selection_data_free(data);
    return text;
  }

  testing::TempDir dir_;
  test::MemoryAssets assets_{{{"/index.html", "<!doctype html><body>main</body>"}}};
  std::unique_ptr<platform::gtk::GtkBackend> backend_;
  framework::StateRegistry states_;
  framework::TaskRuntime tasks_;
};

TEST_F(GtkFiles, ClipboardHoldsBothFilesAfterTheCommand) {
  testing::write_text(dir_.path() / "a.txt", "a");
  testing::write_text(dir_.path() / "b c.txt", "b");
  const auto answer = run_pumping(
      desktop_clipboard_write_files(tasks_, states_, {dir_.str("a.txt"), dir_.str("b c.txt")}));
  ASSERT_TRUE(answer) << answer.error();
  const std::string a = "file://" + dir_.str("a.txt");
  const std::string b = "file://" + dir_.str("b%20c.txt");
  EXPECT_EQ(clipboard_text("text/uri-list"), a + "\r\n" + b + "\r\n");
  EXPECT_EQ(clipboard_text("x-special/gnome-copied-files"), "copy\n" + a + "\n" + b);

  EXPECT_EQ(testing::error_of(run_pumping(desktop_clipboard_write_files(tasks_, states_, {}))), "没有要复制的文件");
  EXPECT_EQ(clipboard_text("text/uri-list"), a + "\r\n" + b + "\r\n");  // kept
}

// Puts `bytes` on the clipboard under the one format `target`, as a file manager or an editor would.
void offer_on_clipboard(const char* target, const std::string& bytes) {
  const GtkTargetEntry entry{const_cast<gchar*>(target), 0, 0};
  gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1,
      [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
        const auto* text = static_cast<const std::string*>(data);
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(text->data()), static_cast<gint>(text->size()));
      },
      [](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, new std::string(bytes));
}

TEST_F(GtkFiles, ClipboardFilePathsReadWhatFileManagersCopy) {
  const std::string chinese = "报告 b.txt";
  testing::write_text(dir_.path() / "a.txt", "a");
  testing::write_text(dir_.path() / chinese, "bb");
  const std::string a = "file://" + dir_.str("a.txt");
  const std::string b = "file://" + dir_.str() + "/%E6%8A%A5%E5%91%8A%20b.txt";
  const nlohmann::ordered_json file_a = {{"path", dir_.str("a.txt")}, {"name", "a.txt"}, {"size", 1}};
  const nlohmann::ordered_json file_b = {{"path", dir_.str(chinese)}, {"name", chinese}, {"size", 2}};
  const auto both = nlohmann::ordered_json::array({file_a, file_b}).dump();
  struct Case {
    const char* target;
    std::string bytes;
    std::string answer;
  };
  const Case cases[] = {
      {"text/uri-list", a + "\r\n# a comment\r\n" + b + "\r\n", both},
      {"x-special/gnome-copied-files", "copy\n" + a + "\n" + b, both},
      {"x-special/gnome-copied-files", "cut\n" + b + "\n", nlohmann::ordered_json::array({file_b}).dump()},
      // Other machines' files and other schemes are no local files.
      {"text/uri-list", "https://example.com/a.txt\r\nfile://fileserver" + dir_.str("a.txt") + "\r\n" + a + "\r\n",
       nlohmann::ordered_json::array({file_a}).dump()},
      {"UTF8_STRING", a, "[]"},  // text that looks like a file URI is still text
  };
  for (const auto& c : cases) {
    offer_on_clipboard(c.target, c.bytes);
    EXPECT_EQ(desktop_clipboard_file_paths(backend_->clipboard()).dump(), c.answer) << c.target << " " << c.bytes;
  }
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "plain text", -1);
  EXPECT_EQ(desktop_clipboard_file_paths(backend_->clipboard()).dump(), "[]");

  // What the shell itself copies comes back when pasted.
  ASSERT_TRUE(run_pumping(desktop_clipboard_write_files(tasks_, states_, {dir_.str("a.txt"), dir_.str(chinese)})));
  EXPECT_EQ(desktop_clipboard_file_paths(backend_->clipboard()).dump(), both);
}

// The visible file chooser, if one is shown.
GtkFileChooser* visible_chooser() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_FILE_CHOOSER(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

std::string chosen_filename(GtkFileChooser* chooser) {
  gchar* filename = gtk_file_chooser_get_filename(chooser);
  std::string text = filename ? filename : "";
  g_free(filename);
  return text;
}

// The file chooser is owned by the main window and configured from the arguments; accepting
// answers the chosen path, cancelling answers null.
TEST_F(GtkFiles, SaveDialogIsOwnedByTheMainWindowAndAnswersTheChosenPath) {
  GtkWindow* main_window = platform::gtk::backend_parent_lookup(*backend_)("main");
  ASSERT_NE(main_window, nullptr);
  const std::string proposed = dir_.str("report.pdf");

  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    bool answered = false;
    std::string title;
    GtkWindow* owner = nullptr;
    const auto answer = run_pumping(
        desktop_fs_dialog(tasks_, states_, {"save-file", "Save as", proposed, {{"PDF", {"pdf"}}}}), [&] {
          GtkFileChooser* chooser = answered ? nullptr : visible_chooser();
          if (!chooser) return;
          // The chooser loads its start folder in the background and ignores "Save" until it
          // has (no user is that quick): press it once the proposed path is in place.
          if (accept && chosen_filename(chooser) != proposed) return;
          answered = true;
          title = gtk_window_get_title(GTK_WINDOW(chooser));
          owner = gtk_window_get_transient_for(GTK_WINDOW(chooser));
          gtk_dialog_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(title, "Save as");
    EXPECT_EQ(owner, main_window);
    if (accept) {
      EXPECT_EQ(*answer, proposed);
    } else {
      EXPECT_TRUE(answer->is_null());
    }
  }
}

// A dialog still open when the loop ends is answered with null and closed, and a request after
// that answers null at once: no caller is left waiting on a dialog that no loop will show.
TEST_F(GtkFiles, DialogsStillOpenWhenTheLoopEndsAnswerNullAndClose) {
  const auto dialogs = states_.state<framework::DialogsHandle>();
  // What the shell's exit hook does.
  backend_->loop().set_run_event_handler([dialogs](framework::RunEvent event) {
    if (event == framework::RunEvent::Exit) dialogs->close_all();
  });
  auto open = std::async(std::launch::async, [this] {
    return testing::run_command(tasks_, desktop_pick_workspace_folder(tasks_, states_, dir_.str()));
  });
  ASSERT_TRUE(test::pump_until([] { return visible_chooser() != nullptr; }));

  backend_->loop().request_exit(0);
  EXPECT_EQ(backend_->loop().run(), 0);
  ASSERT_EQ(open.wait_for(10s), std::future_status::ready);
  const auto answer = open.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(visible_chooser(), nullptr);

  auto later = std::async(std::launch::async, [&dialogs] { return dialogs->pick_blocking({}); });
  ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(later.get().has_value());
}

TEST(GtkFileDialogPatterns, IgnoreLetterCase) {
  EXPECT_EQ(platform::gtk::extension_pattern("png"), "*.[pP][nN][gG]");
  EXPECT_EQ(platform::gtk::extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(platform::gtk::extension_pattern("*"), "*");
}

}  // namespace
}  // namespace zuvi::files
