/*
 * Holds the fixed list of commands a page may call and turns a call's JSON arguments into typed
 * values. The spec list drives both halves: the table builds one entry per spec, and argument
 * reading walks the same spec. Entries start with a refusing body that registration functions
 * replace. Nothing here locks, so registration has to be finished before the table is shared with
 * the dispatcher, which holds it as const. The specs live in a function-local static, so the
 * pointers that entries keep to them outlast any one table.
 */
#include "core/commands/command_table.h"

#include <fmt/format.h>

#include <stdexcept>

namespace zuvi::core {

namespace {

using K = ArgKind;
using M = CommandMode;

// Takes the call by value: a coroutine keeps its parameters in its own frame, so call.command is
// still valid if the task first runs after the caller has returned.
framework::Task<CommandAnswer> answer_not_available(CommandCall call) {
  co_return std::unexpected(not_available_message(call.command));
}

}  // namespace

// The order of arguments matters, because they are read in this order and reading stops at the
// first error: a desktop_fs_copy_file call lacking both keys fails on src, not on dest. The mode
// decides whether set_sync or set_async accepts a body for the name.
const std::vector<CommandSpec>& command_specs() {
  static const std::vector<CommandSpec> specs = {
      {"desktop_notify", M::Sync,
       {{"title", K::Text}, {"body", K::Text}, {"subtitle", K::OptionalText}, {"sessionId", K::OptionalText},
        {"state", K::OptionalText}, {"tag", K::OptionalText}}},
      {"restart_daemon", M::Sync, {}},
      {"restart_engine", M::Sync, {}},
      {"desktop_open_url", M::Sync, {{"url", K::Text}}},
      {"desktop_copy_text", M::Sync, {{"text", K::Text}}},
      {"desktop_fs_dialog", M::Async,
       {{"mode", K::Text}, {"title", K::OptionalText}, {"defaultPath", K::OptionalText},
        {"filters", K::OptionalFilterList}}},
      {"desktop_popout_tab", M::Async,
       {{"label", K::Text}, {"route", K::Text}, {"x", K::Number}, {"y", K::Number}, {"width", K::Number},
        {"height", K::Number}}},
      {"desktop_native_view", M::Async,
       {{"client", K::Text}, {"appId", K::Text}, {"partition", K::Text}, {"operation", K::Text},
        {"data", K::OptionalJson}}},
      {"desktop_diagnostics", M::Async, {}},
      {"desktop_dock_popout", M::Sync, {{"label", K::Text}}},
      {"desktop_move_popout", M::Sync, {{"label", K::Text}, {"x", K::Number}, {"y", K::Number}}},
      {"desktop_grab_popout", M::Sync, {{"label", K::Text}}},
      {"desktop_runtime_info", M::Sync, {}},
      {"desktop_fs_read_file", M::Async, {{"path", K::Text}}},
      {"desktop_fs_copy_file", M::Async, {{"src", K::Text}, {"dest", K::Text}}},
      {"desktop_check_update", M::Async, {}},
      {"desktop_list_popouts", M::Sync, {}},
      {"desktop_fs_write_file", M::Async, {{"path", K::Text}, {"contentBase64", K::Text}}},
      {"desktop_update_status", M::Sync, {}},
      {"desktop_cancel_update", M::Async, {}},
      {"get_pending_deep_link", M::Sync, {}},
      {"desktop_install_update", M::Async, {}},
      {"desktop_download_update", M::Async, {{"version", K::OptionalText}}},
      {"desktop_focus_main_window", M::Sync, {}},
      {"desktop_daemon_local_token", M::Sync, {}},
      {"desktop_read_prompt_config", M::Async, {{"name", K::Text}}},
      {"get_pending_auth_deep_link", M::Sync, {}},
      {"desktop_write_prompt_config", M::Async, {{"name", K::Text}, {"contents", K::Text}}},
      {"desktop_clipboard_file_paths", M::Sync, {}},
      {"desktop_pick_workspace_folder", M::Async, {{"current", K::OptionalText}}},
      {"desktop_clipboard_write_files", M::Async, {{"paths", K::TextList}}},
  };
  return specs;
}

// Fills a local object that is dropped on the first error, so the caller gets either every value
// of the spec or none. Keys the spec does not list are not stored, so a body cannot see them.
framework::Result<CommandArgs> CommandArgs::read(const CommandSpec& spec, const nlohmann::json& args) {
  const framework::ipc::ArgReader reader(spec.name, args);
  CommandArgs out;
  for (const ArgSpec& arg : spec.args) {
    // The generic parameter lets one lambda take the result of each reader call. The variant
    // alternative follows the type of that result, so an optional text is stored as an optional
    // even when it is empty, and get() relies on this.
    auto store = [&](auto result) -> std::optional<framework::Error> {
      if (!result) return std::move(result.error());
      out.values_.emplace(std::string(arg.key), Value(std::move(*result)));
      return std::nullopt;
    };
    std::optional<framework::Error> error;
    switch (arg.kind) {
      case K::Text: error = store(reader.text(arg.key)); break;
      case K::OptionalText: error = store(reader.optional_text(arg.key)); break;
      case K::Number: error = store(reader.number(arg.key)); break;
      case K::TextList: error = store(reader.text_list(arg.key)); break;
      case K::OptionalFilterList: error = store(reader.optional_filter_list(arg.key)); break;
      case K::Json: error = store(reader.json_value(arg.key)); break;
      case K::OptionalJson: {
        // A missing key, an explicit null and arguments that are not an object all end as a stored
        // null, so a body can ask for the key without first testing whether it was sent.
        const bool present = args.is_object() && args.contains(std::string(arg.key));
        error = store(framework::Result<nlohmann::json>(present ? args.at(std::string(arg.key)) : nlohmann::json(nullptr)));
        break;
      }
    }
    if (error) return framework::fail(std::move(*error));
  }
  return out;
}

// T must be exactly the alternative that read() stored. For desktop_notify,
// optional_text("subtitle") works even when no subtitle was sent, while text("subtitle") throws.
// The reference points into values_, so it must not outlive this object.
template <typename T>
const T& CommandArgs::get(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end() || !std::holds_alternative<T>(it->second))
    throw std::logic_error(fmt::format("command body asked for argument {} of another kind or command", key));
  return std::get<T>(it->second);
}

const std::string& CommandArgs::text(std::string_view key) const { return get<std::string>(key); }
const std::optional<std::string>& CommandArgs::optional_text(std::string_view key) const {
  return get<std::optional<std::string>>(key);
}
double CommandArgs::number(std::string_view key) const { return get<double>(key); }
const std::vector<std::string>& CommandArgs::text_list(std::string_view key) const {
  return get<std::vector<std::string>>(key);
}
const std::optional<std::vector<framework::DialogFilter>>& CommandArgs::filters(std::string_view key) const {
  return get<std::optional<std::vector<framework::DialogFilter>>>(key);
}
const nlohmann::json& CommandArgs::json(std::string_view key) const { return get<nlohmann::json>(key); }

std::string not_available_message(std::string_view command) {
  return fmt::format("not available in this build: {}", command);
}

CommandTable::CommandTable() {
  for (const CommandSpec& spec : command_specs()) {
    // Only the slot matching the mode gets a body. The other std::function stays empty and would
    // throw if called, so callers must choose the slot by spec->mode.
    Entry entry{&spec, {}, {}, false};
    if (spec.mode == M::Sync) {
      entry.sync = [](const CommandCall& call) -> CommandAnswer {
        return std::unexpected(not_available_message(call.command));
      };
    } else {
      entry.async = answer_not_available;
    }
    entries_.push_back(std::move(entry));
  }
}

// Checks the mode as well as the name, because the dispatcher calls only the slot of the spec's
// mode: an asynchronous body stored for desktop_open_url would otherwise sit there and never run.
CommandTable::Entry& CommandTable::entry(std::string_view name, CommandMode mode) {
  for (Entry& entry : entries_) {
    if (entry.spec->name != name) continue;
    if (entry.spec->mode != mode)
      throw std::logic_error(fmt::format("command {} has the other mode", name));
    return entry;
  }
  throw std::logic_error(fmt::format("{} is not a command of the table", name));
}

// A later registration for the same name replaces the earlier body without an error, and nothing
// sets available back to false.
void CommandTable::set_sync(std::string_view name, SyncBody body) {
  Entry& target = entry(name, M::Sync);
  target.sync = std::move(body);
  target.available = true;
}

void CommandTable::set_async(std::string_view name, AsyncBody body) {
  Entry& target = entry(name, M::Async);
  target.async = std::move(body);
  target.available = true;
}

// The pointer refers to an element of entries_, which grows only in the constructor, so later body
// replacements do not invalidate it.
const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  // Names are 14 to 29 bytes long: compare the bytes only of names of the call's length.
  for (const Entry& entry : entries_) {
    if (entry.spec->name.size() == name.size() && entry.spec->name == name) return &entry;
  }
  return nullptr;
}

// Names come out in table order. A new table lists every command; after register_shell_commands
// the five it installs are gone.
std::vector<std::string> CommandTable::unavailable_commands() const {
  std::vector<std::string> names;
  for (const Entry& entry : entries_) {
    if (!entry.available) names.emplace_back(entry.spec->name);
  }
  return names;
}

}  // namespace zuvi::core
