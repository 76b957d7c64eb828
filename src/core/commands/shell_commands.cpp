/*
 * Implements the commands that need only the application object or the runtime state, and installs
 * them in the command table. Each body is a plain function, and the registered lambdas only unpack
 * the call for it. Failures are returned as complete user-facing text, which the dispatcher passes
 * on unchanged.
 */
#include "core/commands/shell_commands.h"

#include <fmt/format.h>

#include "core/commands/open_url.h"
#include "core/commands/runtime_info.h"
#include "core/windows/main_window.h"

namespace zuvi::core {

CommandAnswer desktop_open_url(framework::Application& app, const std::string& url) {
  auto uri = launchable_uri(url);
  if (!uri) return std::unexpected(fmt::format("打开系统浏览器失败: {}", uri.error()));
  // The launcher takes the URI as one argument and never goes through a shell.
  if (auto opened = app.launcher().open_uri(*uri); !opened)
    return std::unexpected(fmt::format("打开系统浏览器失败: {}", opened.error().message));
  // A null answer is a success with nothing to report, not an error.
  return nullptr;
}

CommandAnswer desktop_copy_text(framework::Application& app, const std::string& text) {
  if (auto written = app.clipboard().write_text(text); !written)
    return std::unexpected(fmt::format("写入剪贴板失败: {}", written.error().message));
  return nullptr;
}

CommandAnswer desktop_focus_main_window(framework::Application& app) {
  if (auto shown = show_main_window(app); !shown)
    return std::unexpected(fmt::format("聚焦 Zuvi 主窗口失败: {}", shown.error()));
  return nullptr;
}

CommandAnswer desktop_update_status(state::DesktopRuntimeState& state) {
  // The snapshot is built under the lock so the kept download's bytes are never copied.
  auto snapshot = state.update_slot.with([](const state::DesktopUpdateState& slot) {
    return state::update_status_snapshot(slot);
  });
  // Empty when the state could not be accessed, which differs from a snapshot saying there is no
  // update.
  if (!snapshot) return std::unexpected(std::string("更新状态不可用，请稍后重试。"));
  return state::to_json(*snapshot);
}

// The names must be synchronous commands of the table and the argument keys must match their
// specs; a wrong name throws here, a wrong key only when the command is called.
void register_shell_commands(CommandTable& table) {
  table.set_sync("desktop_runtime_info",
                 [](const CommandCall& call) { return desktop_runtime_info(call.context.runtime_state()); });
  table.set_sync("desktop_open_url",
                 [](const CommandCall& call) { return desktop_open_url(*call.context.app, call.args.text("url")); });
  table.set_sync("desktop_copy_text",
                 [](const CommandCall& call) { return desktop_copy_text(*call.context.app, call.args.text("text")); });
  table.set_sync("desktop_focus_main_window",
                 [](const CommandCall& call) { return desktop_focus_main_window(*call.context.app); });
  table.set_sync("desktop_update_status",
                 [](const CommandCall& call) { return desktop_update_status(call.context.runtime_state()); });
}

}  // namespace zuvi::core
