#include <gtest/gtest.h>

#include "files/files_commands.h"
#include "files_test_support.h"
#include "platform/headless/headless_application.h"
#include "platform/headless/scripted_dialogs.h"

namespace zuvi::files {
namespace {

// Calls one command of the table the way the dispatcher does: arguments read against the
// command's spec, then the async body run as a task.
CommandAnswer call(const core::CommandTable& table, const core::CommandContext& context, std::string_view name,
                   const nlohmann::json& args) {
  const auto* entry = table.find(name);
  // A name that is not in the table and a command registered without its sources give the same
  // error.
  if (entry == nullptr || !entry->available) return std::unexpected("unavailable");
  auto read = core::CommandArgs::read(*entry->spec, args);
  // Refused arguments end the call here, before the command body starts.
  if (!read) return std::unexpected(read.error().message);
  core::CommandCall command_call{context, std::string(name), std::move(*read), "main", "main"};
  // Dereferences `tasks` and calls the async body, so this helper suits asynchronous commands with
  // a task runtime in their context.
  return testing::run_command(*context.tasks, entry->async(std::move(command_call)));
}

TEST(FilesCommands, AreInstalledInTheTableAndAnswerThroughIt) {
  testing::TempDir dir;
  core::CommandTable table;
  // The lambda owns a copy of the path. It stands for the application data folder, which the
  // prompt config commands need.
  register_files_commands(table, {.app_data_dir = [path = dir.path()]() -> std::expected<std::filesystem::path, std::string> {
                                    return path;
                                  }});
  for (const char* name : {"desktop_fs_read_file", "desktop_fs_write_file", "desktop_fs_copy_file", "desktop_fs_dialog",
                           "desktop_clipboard_write_files", "desktop_pick_workspace_folder",
                           "desktop_read_prompt_config", "desktop_write_prompt_config"}) {
    EXPECT_TRUE(table.find(name)->available) << name;
  }
  EXPECT_FALSE(table.find("desktop_diagnostics")->available);  // no supervision sources given

  framework::StateRegistry states;
  auto dialogs = std::make_shared<platform::headless::ScriptedDialogs>();
  states.manage<framework::DialogsHandle>(dialogs);
  framework::TaskRuntime tasks;
  // No application is given: the commands called in this test work with the registry and the task
  // runtime alone.
  const core::CommandContext context{nullptr, &states, &tasks};

  const std::string file = dir.str("sub/a.txt");
  // "aGk=" decodes to the two bytes "hi", so the answer is 2. The missing folder "sub" is created
  // by the write.
  EXPECT_EQ(call(table, context, "desktop_fs_write_file", {{"path", file}, {"contentBase64", "aGk="}}).value_or(0), 2);
  EXPECT_EQ(call(table, context, "desktop_fs_read_file", {{"path", file}}).value_or(nullptr).dump(),
            R"({"name":"a.txt","size":2,"contentBase64":"aGk="})");
  // Success is null here, so the fallback is 1 to keep a failure from looking the same.
  EXPECT_EQ(call(table, context, "desktop_write_prompt_config", {{"name", "p.json"}, {"contents", "{}"}}).value_or(1),
            nullptr);
  // Depends on the write just above: the text returned is what that call stored under the same
  // name.
  EXPECT_EQ(call(table, context, "desktop_read_prompt_config", {{"name", "p.json"}}).value_or(nullptr), "{}");

  dialogs->script(framework::PickedItem{framework::PickedItem::Kind::Path, "/picked"});
  // Uses the pair form of a filter; the recorded request below shows that it reached the dialog as
  // a name with its extensions.
  const auto picked = call(table, context, "desktop_fs_dialog",
                           nlohmann::json::parse(R"({"mode": "pick-file", "filters": [["Images", ["png"]]]})"));
  EXPECT_EQ(picked.value_or(nullptr), "/picked");
  EXPECT_EQ(dialogs->requests().at(0).filters, (std::vector<framework::FileDialogFilter>{{"Images", {"png"}}}));
  const auto refused =
      call(table, context, "desktop_fs_dialog", nlohmann::json::parse(R"({"mode": "pick-file", "filters": [["Images"]]})"));
  EXPECT_EQ(testing::error_of(refused).rfind("invalid args `filters` for command `desktop_fs_dialog`: ", 0), 0u);
}

TEST(FilesCommands, ClipboardFilePathsNameTheRegularFilesOnTheClipboard) {
  testing::TempDir dir;
  testing::write_text(dir.path() / "报告 1.txt", "hello");
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_symlink(dir.path() / "报告 1.txt", dir.path() / "link.txt");
  core::CommandTable table;
  register_files_commands(table);
  platform::headless::HeadlessApplication app;
  // The command is synchronous and reads the clipboard through the application, so registry and
  // runtime can stay null.
  const core::CommandContext context{&app, nullptr, nullptr};
  const auto* entry = table.find("desktop_clipboard_file_paths");
  ASSERT_TRUE(entry->available);
  // Puts the given paths on the clipboard, runs the command and returns its answer as text. A
  // failure would read "null", which differs from the empty list "[]".
  auto paths = [&](std::vector<std::string> files) {
    app.clipboard_store.files = std::move(files);
    core::CommandCall call{context, "desktop_clipboard_file_paths", *core::CommandArgs::read(*entry->spec, {}), "main",
                           "main"};
    return entry->sync(call).value_or(nullptr).dump();
  };

  // Folders and files gone since the copy are left out; a link reads as the file it names.
  EXPECT_EQ(paths({dir.str("报告 1.txt"), dir.str("folder"), dir.str("gone.txt"), dir.str("link.txt")}),
            nlohmann::ordered_json::array({{{"path", dir.str("报告 1.txt")}, {"name", "报告 1.txt"}, {"size", 5}},
                                           {{"path", dir.str("link.txt")}, {"name", "link.txt"}, {"size", 5}}})
                .dump());
  EXPECT_EQ(paths({}), "[]");
  // Makes the next clipboard access fail. The list is still filled by the call below, so "[]"
  // comes from the failure and not from an empty clipboard.
  app.clipboard_store.fail_next = "clipboard busy";
  EXPECT_EQ(paths({dir.str("报告 1.txt")}), "[]");  // the command has no failure of its own
}

}  // namespace
}  // namespace zuvi::files
