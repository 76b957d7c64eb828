/*
 * Tests the path from dialog arguments to a JSON answer: the arguments become a dialog request, a
 * scripted dialog plays the user's choice, and the choice becomes a local path, null or an error
 * text. DialogFixture puts the scripted dialogs into a state registry where the commands look them
 * up, and the dialogs record the requests they receive. Answers must be scripted before the
 * command runs, because running it blocks until the dialog is done. The pure steps, such as URL
 * conversion, filter parsing and elapsed-time text, are also tested without a dialog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "files/file_url.h"
#include "files/report_text.h"
#include "files/fs_dialog.h"
#include "files/workspace_picker.h"
#include "files_test_support.h"
#include "framework/ipc/arg_reader.h"
#include "platform/headless/scripted_dialogs.h"

namespace zuvi::files {
namespace {

using framework::DialogFilter;
using framework::FileDialogKind;
using framework::PickedItem;
using namespace std::chrono_literals;

PickedItem path_item(std::string text) { return {PickedItem::Kind::Path, std::move(text)}; }
PickedItem url_item(std::string text) { return {PickedItem::Kind::Url, std::move(text)}; }

struct DialogFixture : ::testing::Test {
  DialogFixture() {
    // The member initialisers have already run when this body starts, so `dialogs` exists here.
    // The registry and the tests share the same object.
    registry.manage<framework::DialogsHandle>(dialogs);
  }
  CommandAnswer dialog(FsDialogArgs args) {
    return testing::run_command(runtime, desktop_fs_dialog(runtime, registry, std::move(args)));
  }
  std::shared_ptr<platform::headless::ScriptedDialogs> dialogs = std::make_shared<platform::headless::ScriptedDialogs>();
  framework::StateRegistry registry;
  // Declared last and therefore destroyed first, before the registry and dialogs that its tasks
  // use.
  framework::TaskRuntime runtime;
};

TEST(FileUrl, OnlyUrlsOfThisMachineBecomeLocalPaths) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  // The host decides before the scheme does: an empty host or localhost in any letter case passes,
  // another host fails even with the file scheme. Percent escapes are decoded afterwards, so
  // "a%20b" becomes "a b".
  const Case cases[] = {
      {"file:///home/a%20b/x.txt", "/home/a b/x.txt"},
      {"file://localhost/data/", "/data/"},
      {"file://LOCALHOST/data", "/data"},
      {"x-other:///srv/x", "/srv/x"},         // no host: any scheme passes
      {"file:///caf%C3%A9", "/café"},
      {"file://server/share/x.txt", std::nullopt},  // a remote share has no local path here
      {"https://example.com/x", std::nullopt},
      {"file:///bad%FF", std::nullopt},        // decoded bytes must be UTF-8
      {"file:///a%2Fb", std::nullopt},         // a decoded separator would change the path
      {"file:relative", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(file_url_to_local_path(c.url), c.path);
  }
}

TEST(FsDialogRequest, ArgumentsConfigureTheDialog) {
  struct Case {
    const char* mode;
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    FileDialogKind kind;
    std::optional<std::string> want_title;
    std::optional<std::string> start;
    std::optional<std::string> name;
  };
  // Saving splits the default path into folder and name: "/out/report.pdf" gives "/out" and
  // "report.pdf", and "/out/" gives "/" and "out" because a trailing slash does not count. A bare
  // name has no start folder, and "/" yields neither part. The pick modes keep the whole path as
  // the start, even when it names a file. Text is trimmed first, and blank text counts as not
  // given.
  const Case cases[] = {
      {"save-file", " Save as ", "/out/report.pdf", FileDialogKind::SaveFile, "Save as", "/out", "report.pdf"},
      {"save-file", std::nullopt, "report.pdf", FileDialogKind::SaveFile, std::nullopt, std::nullopt, "report.pdf"},
      {"save-file", std::nullopt, "/out/", FileDialogKind::SaveFile, std::nullopt, "/", "out"},
      {"save-file", std::nullopt, "/", FileDialogKind::SaveFile, std::nullopt, std::nullopt, std::nullopt},
      {"pick-folder", "   ", "  /work  ", FileDialogKind::PickFolder, std::nullopt, "/work", std::nullopt},
      {"pick-file", std::nullopt, "/home/u/x.txt", FileDialogKind::PickFile, std::nullopt, "/home/u/x.txt", std::nullopt},
      {"pick-file", std::nullopt, " \t", FileDialogKind::PickFile, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.default_path.value_or("<none>"));
    const auto request = fs_dialog_request({c.mode, c.title, c.default_path, {}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, c.kind);
    EXPECT_EQ(request->title, c.want_title);
    EXPECT_EQ(request->start_folder, c.start);
    EXPECT_EQ(request->file_name, c.name);
    EXPECT_EQ(request->parent_window, "main");
  }
}

TEST(FsDialogFilters, ObjectAndPairFormsReadAlikeAndBadShapesAreRefused) {
  const auto args = nlohmann::json::parse(R"({
    "objects": [{"extensions": ["png", "jpg"], "name": "Images"}, {"name": "All", "extensions": []}],
    "pairs": [["Images", ["png", "jpg"]], ["All", []]],
    "short": [["Images"]], "noExtensions": [{"name": "Images"}], "number": 5
  })");
  const framework::ipc::ArgReader reader("desktop_fs_dialog", args);
  // Both spellings must produce this same list. An empty extension list is valid and differs from
  // a missing one, which is refused below.
  const std::vector<DialogFilter> want{{"Images", {"png", "jpg"}}, {"All", {}}};
  EXPECT_EQ(reader.optional_filter_list("objects").value(), want);
  EXPECT_EQ(reader.optional_filter_list("pairs").value(), want);
  for (const char* key : {"short", "noExtensions", "number"}) {
    const auto refused = reader.optional_filter_list(key);
    ASSERT_FALSE(refused) << key;
    // rfind with position 0 is a starts-with test: it pins the argument and command names and
    // leaves the detail after the colon open.
    EXPECT_EQ(refused.error().message.rfind(std::string("invalid args `") + key + "` for command `desktop_fs_dialog`: ", 0), 0u);
  }
}

TEST_F(DialogFixture, AnswersThePickedPathNullOnCancelAndRecordsTheRequest) {
  dialogs->script(path_item("/home/u/report.pdf"));
  const auto picked = dialog({"save-file", "Save as", "/home/u/report.pdf", {{"Images", {"png"}}, {"All", {"*"}}}});
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, "/home/u/report.pdf");
  const auto request = dialogs->requests().at(0);
  EXPECT_EQ(request.start_folder, "/home/u");
  EXPECT_EQ(request.file_name, "report.pdf");
  EXPECT_EQ(request.filters, (std::vector<DialogFilter>{{"Images", {"png"}}, {"All", {"*"}}}));

  // A scripted nullopt plays a cancelled dialog. Cancelling is a successful answer holding JSON
  // null, not an error.
  dialogs->script(std::nullopt);
  const auto cancelled = dialog({"pick-folder", {}, {}, {}});
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_TRUE(cancelled->is_null());

  dialogs->script(url_item("file:///srv/a%20b"));
  // A failed command would fall back to null here, which cannot equal the expected path, so the
  // check still catches it.
  EXPECT_EQ(dialog({"pick-folder", {}, {}, {}}).value_or(nullptr), "/srv/a b");
}

TEST_F(DialogFixture, FailsOnUnknownModesRemoteChoicesAndAMissingFacility) {
  // Modes are matched exactly, without trimming or case folding, and the error repeats the text as
  // it was given.
  for (const char* mode : {"Pick-File", " pick-file", ""}) {
    EXPECT_EQ(testing::error_of(dialog({mode, {}, {}, {}})), std::string("unknown fs dialog mode: ") + mode);
  }
  EXPECT_EQ(dialogs->shown(), 0u);  // no dialog for a bad mode

  // The dialog itself succeeds here; the command fails afterwards, when the chosen URL names
  // another host.
  dialogs->script(url_item("file://server/share/x.txt"));
  EXPECT_EQ(testing::error_of(dialog({"pick-file", {}, {}, {}})),
            "selected target is not a local path: URL is not a valid path");

  // Without a managed dialogs handle the lookup failure must arrive as the command's error text
  // instead of escaping from the task.
  framework::StateRegistry empty;
  const auto failed = testing::run_command(runtime, desktop_fs_dialog(runtime, empty, {"pick-file", {}, {}, {}}));
  EXPECT_EQ(testing::error_of(failed).rfind("fs dialog failed: state() called before manage() for ", 0), 0u);
}

// A clock whose readings are scripted, to time the folder dialog without sleeping.
class SteppingClock final : public framework::Clock {
public:
  // The readings are handed out in the order given, one for each call of steady_now.
  explicit SteppingClock(std::vector<std::chrono::milliseconds> readings) : readings_(readings.begin(), readings.end()) {}
  std::int64_t wall_ms() const override { return 0; }
  std::chrono::steady_clock::time_point steady_now() const override {
    std::lock_guard lock(mutex_);
    // Once the readings are used up, the clock stays at 0ms. The lock keeps two threads from
    // taking the same reading.
    const auto reading = readings_.empty() ? std::chrono::milliseconds(0) : readings_.front();
    if (!readings_.empty()) readings_.pop_front();
    return std::chrono::steady_clock::time_point(reading);
  }

private:
  // Mutable because steady_now is const in the interface but has to consume a reading.
  mutable std::mutex mutex_;
  mutable std::deque<std::chrono::milliseconds> readings_;
};

TEST_F(DialogFixture, WorkspacePickerRunsItsDialogOnItsOwnThread) {
  dialogs->script(path_item("/home/u/work"));
  const auto picked = testing::run_command(runtime, desktop_pick_workspace_folder(runtime, registry, "  /home/u  "));
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, "/home/u/work");
  const auto request = dialogs->requests().at(0);
  EXPECT_EQ(request.kind, FileDialogKind::PickFolder);
  EXPECT_EQ(request.title, "选择工作区文件夹");
  EXPECT_EQ(request.start_folder, "/home/u");
  EXPECT_EQ(request.parent_window, "main");

  for (const std::optional<std::string>& current : {std::optional<std::string>(), std::optional<std::string>(" \n")}) {
    // Nothing is scripted for these runs, so the dialog answers as if cancelled. Null is the
    // expected value, so the fallback is 1: with null as fallback a failure would pass unnoticed.
    EXPECT_EQ(testing::run_command(runtime, desktop_pick_workspace_folder(runtime, registry, current)).value_or(1), nullptr);
    EXPECT_EQ(dialogs->requests().back().start_folder, std::nullopt);
  }

  dialogs->script(url_item("https://example.com/x"));
  EXPECT_EQ(testing::error_of(testing::run_command(runtime, desktop_pick_workspace_folder(runtime, registry, {}))),
            "selected folder is not a local path: URL is not a valid path");

  // Unlike desktop_fs_dialog, which passes on the lookup error, this command reports just that the
  // channel closed without an answer.
  framework::StateRegistry empty;
  EXPECT_EQ(testing::error_of(testing::run_command(runtime, desktop_pick_workspace_folder(runtime, empty, {}))),
            "folder picker thread failed: receiving on a closed channel");
}

TEST_F(DialogFixture, WorkspacePickerDiagnosesAnInstantNothingOnly) {
  struct Case {
    std::chrono::milliseconds closed_after;
    bool answers_folder;
    bool line;
  };
  // The limit is 500ms and exclusive: a dialog closing with nothing after 499ms is logged, at
  // 500ms it is not. A chosen folder is not logged, however quickly it came, as the 10ms case
  // shows.
  const Case cases[] = {{499ms, false, true}, {500ms, false, false}, {2000ms, false, false}, {10ms, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closed_after.count());
    // The first reading is the start and the second the end, so the measured time is closed_after
    // minus 0. An extra clock reading between them in the picker would shift these numbers.
    SteppingClock clock({0ms, c.closed_after});
    std::vector<std::string> lines;
    std::mutex lines_mutex;
    // The hooks refer to the local clock, lines and mutex, so these must stay alive until the
    // command has answered.
    FolderPickerHooks hooks{&clock, [&](const std::string& line) {
                              std::lock_guard lock(lines_mutex);
                              lines.push_back(line);
                            }};
    dialogs->script(c.answers_folder ? std::optional(path_item("/w")) : std::nullopt);
    const auto answer = testing::run_command(runtime, desktop_pick_workspace_folder(runtime, registry, {}, hooks));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->is_null(), !c.answers_folder);
    std::lock_guard lock(lines_mutex);
    // Checked straight after the answer, so the picker has to write its line before it answers.
    ASSERT_EQ(lines.size(), c.line ? 1u : 0u);
    if (c.line) {
      EXPECT_EQ(lines[0],
                "[desktop_pick_workspace_folder] Dialogs::pick_blocking(PickFolder) 瞬时返回 None（499ms）——Dialogs 将 "
                "Win32 错误压平为 None，与用户取消不可分；疑似 COM 单元/父窗句柄问题\n");
    }
  }
}

// The unit is the largest one that leaves a whole part of at least 1: 830us stays in µs, while
// 1,234,567ns is 1ms plus 234,567 millionths and prints as 1.234567ms. Zero falls through to ns.
TEST(ElapsedText, UsesTheLargestUnitWithoutTrailingZeros) {
  EXPECT_EQ(format_elapsed(1500us), "1.5ms");
  EXPECT_EQ(format_elapsed(830us), "830µs");
  EXPECT_EQ(format_elapsed(2s), "2s");
  EXPECT_EQ(format_elapsed(1'234'567ns), "1.234567ms");
  EXPECT_EQ(format_elapsed(999ns), "999ns");
  EXPECT_EQ(format_elapsed(0ns), "0ns");
}

}  // namespace
}  // namespace zuvi::files
