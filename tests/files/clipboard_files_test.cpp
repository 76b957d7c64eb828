/*
 * Places files on a recording clipboard and checks which paths arrive there, first through the
 * blocking function and then through the command that finds its clipboard in the state registry. A
 * request is all or nothing: one bad path refuses the whole list and leaves the earlier content in
 * place.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "files/clipboard_files.h"
#include "files_test_support.h"
#include "platform/headless/recording_file_clipboard.h"

namespace zuvi::files {
namespace {

using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(ClipboardFiles, PutsFinalPathsInOrderAndLeavesTheClipboardAloneOnBadInput) {
  TempDir dir;
  write_text(dir.path() / "a.txt", "a");
  write_text(dir.path() / "report.pdf", "r");
  fs::create_symlink(dir.path() / "a.txt", dir.path() / "link.txt");
  fs::create_directories(dir.path() / "folder");
  platform::headless::RecordingFileClipboard clipboard;
  // The temporary folder acts as the home folder, so "~/report.pdf" leads to the file written
  // above.
  const std::optional<std::string> home = dir.str();

  // The blanks around the first path are trimmed before the tilde is expanded, and the order of
  // the request is kept.
  ASSERT_TRUE(write_clipboard_files_blocking(clipboard, {" ~/report.pdf ", dir.str("link.txt")}, home));
  const std::vector<std::string> placed{dir.str("report.pdf"), dir.str("a.txt")};  // the link's target
  EXPECT_EQ(clipboard.files(), placed);

  struct Case {
    std::vector<std::string> paths;
    std::optional<std::string> home;
    std::string error;
  };
  // The second case begins with a valid file to show that no partial list is placed. Without a
  // home folder the tilde path stays as typed and is reported as not found.
  const Case cases[] = {
      {{}, home, "没有要复制的文件"},
      {{dir.str("a.txt"), dir.str("missing.pdf")}, home, "not_found: " + dir.str("missing.pdf")},
      {{dir.str("folder")}, home, "不是文件: " + dir.str("folder")},
      {{"~/report.pdf"}, std::nullopt, "not_found: ~/report.pdf"},
      {{"report.pdf"}, home, "需要绝对路径: report.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto result = write_clipboard_files_blocking(clipboard, c.paths, c.home);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // The count is still 1 from the first write, so the refused requests never reached the
  // clipboard, not even to set the same files again.
  EXPECT_EQ(clipboard.set_count(), 1u);
  EXPECT_EQ(clipboard.files(), placed);

  // Here the paths are valid and the clipboard itself refuses; its message follows the command's
  // prefix.
  clipboard.fail_next(framework::kClipboardHeldText);
  const auto held = write_clipboard_files_blocking(clipboard, {dir.str("a.txt")}, home);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), std::string("写入剪贴板失败: ") + framework::kClipboardHeldText);
  EXPECT_EQ(clipboard.files(), placed);
}

TEST(ClipboardFiles, CommandUsesTheRegisteredClipboardAndThePathsAnswerIsEmpty) {
  TempDir dir;
  write_text(dir.path() / "a.txt", "a");
  auto clipboard = std::make_shared<platform::headless::RecordingFileClipboard>();
  framework::StateRegistry registry;
  registry.manage<framework::FileClipboardHandle>(clipboard);
  framework::TaskRuntime runtime;

  const auto answer =
      testing::run_command(runtime, desktop_clipboard_write_files(runtime, registry, {dir.str("a.txt")}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(clipboard->files(), std::vector<std::string>{dir.str("a.txt")});

  // No clipboard is registered here, so the same request must end in an error answer.
  framework::StateRegistry empty;
  const auto failed = testing::run_command(runtime, desktop_clipboard_write_files(runtime, empty, {dir.str("a.txt")}));
  // Finding the prefix at position 0 means that the message starts with it.
  EXPECT_EQ(testing::error_of(failed).rfind("clipboard write failed: ", 0), 0u);

  // Comparing the dumped text also fixes the key order of path, name and size, which a comparison
  // of sorted JSON objects would not notice.
  EXPECT_EQ(file_entries_json({{"/a/b.txt", "b.txt", 3}}).dump(), R"([{"path":"/a/b.txt","name":"b.txt","size":3}])");
}

}  // namespace
}  // namespace zuvi::files
