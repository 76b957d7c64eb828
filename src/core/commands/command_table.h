#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/application.h"
#include "framework/ipc/arg_reader.h"
#include "framework/state_registry.h"
#include "framework/task_runtime.h"
#include "state/runtime_state.h"

namespace zuvi::core {

// What every command body can reach: the application (windows, events, clipboard, launcher…),
// the registered shared state and the task runtime. Copyable; the referenced objects outlive
// every command.
struct CommandContext {
  framework::Application* app = nullptr;
  framework::StateRegistry* states = nullptr;
  framework::TaskRuntime* tasks = nullptr;

  state::DesktopRuntimeState& runtime_state() const { return states->state<state::DesktopRuntimeState>(); }
};

// How an argument is read from the call's argument object.
// `Json` takes any value but needs the key; `OptionalJson` reads a missing key as null.
enum class ArgKind { Text, OptionalText, Number, TextList, OptionalFilterList, Json, OptionalJson };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

// Synchronous commands run inside the dispatcher on the main thread; asynchronous ones run as
// tasks of the task runtime and read their arguments inside the task.
enum class CommandMode { Sync, Async };

// One command of the table: its name, mode and the arguments read from the page, in reading
// order. The application and the shared state are not read from the page: bodies take them
// from the CommandContext.
struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::vector<ArgSpec> args;
};

// The 31 commands the frontend may call.
const std::vector<CommandSpec>& command_specs();

// The arguments of one call, read and checked against the command's spec before its body runs,
// so a body only asks for keys of its own spec (asking for another key is a programming error
// and throws std::logic_error).
class CommandArgs {
public:
  using Value = std::variant<std::string, std::optional<std::string>, double, std::vector<std::string>,
                             std::optional<std::vector<framework::DialogFilter>>, nlohmann::json>;

  // Reads every argument in spec order; the first missing or ill-typed one fails with the
  // framework's argument error naming the command and the key.
  static framework::Result<CommandArgs> read(const CommandSpec& spec, const nlohmann::json& args);

  const std::string& text(std::string_view key) const;
  const std::optional<std::string>& optional_text(std::string_view key) const;
  double number(std::string_view key) const;
  const std::vector<std::string>& text_list(std::string_view key) const;
  const std::optional<std::vector<framework::DialogFilter>>& filters(std::string_view key) const;
  const nlohmann::json& json(std::string_view key) const;

private:
  template <typename T>
  const T& get(std::string_view key) const;
  std::map<std::string, Value, std::less<>> values_;
};

// One call as a body sees it.
struct CommandCall {
  CommandContext context;
  std::string command;
  CommandArgs args;
  std::string window_label;   // the calling window
  std::string webview_label;  // the calling web view
};

// A body's answer: a JSON value (null for "nothing"), or the error text the page's promise is
// rejected with, unchanged.
using CommandAnswer = std::expected<nlohmann::ordered_json, std::string>;

using SyncBody = std::function<CommandAnswer(const CommandCall& call)>;
// Must return the task of a coroutine *function* that takes what it needs as parameters; never a
// coroutine lambda with captures (its captures would die with the lambda).
using AsyncBody = std::function<framework::Task<CommandAnswer>(CommandCall call)>;

// The answer of a command whose subsystem is not part of this build.
std::string not_available_message(std::string_view command);

// The dispatcher's table: every command starts with a body answering "not available in this
// build: {name}"; each subsystem replaces its own entries with its registration function.
class CommandTable {
public:
  CommandTable();

  // Replace the body of a command. Throws std::logic_error for a name outside the table or a
  // body of the wrong mode.
  void set_sync(std::string_view name, SyncBody body);
  void set_async(std::string_view name, AsyncBody body);

  struct Entry {
    const CommandSpec* spec = nullptr;
    SyncBody sync;
    AsyncBody async;
    bool available = false;  // false while the body is the "not available" placeholder
  };

  // By exact bytes; nullptr when the name is not a command.
  const Entry* find(std::string_view name) const;

  // Names whose bodies are still placeholders (for the start-up log and the closing note).
  std::vector<std::string> unavailable_commands() const;

private:
  Entry& entry(std::string_view name, CommandMode mode);
  std::vector<Entry> entries_;
};

}  // namespace zuvi::core
