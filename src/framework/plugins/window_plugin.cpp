/*
 * Answers the pages' window commands by turning each into a call on a window or the window manager
 * and its result into JSON. The router hands a command to the installed callback, which declines
 * names that `known` rejects and otherwise answers with what `run` returns. `run` deals first with
 * commands that need no window, then resolves the target window, and then tries the constant
 * flags, the commands with arguments or optional results, and last the handler table. That final
 * lookup relies on `known` having been asked first.
 */
#include "framework/plugins/window_plugin.h"

#include <functional>
#include <map>

#include "framework/ipc/arg_reader.h"

namespace zuvi::framework::plugins {

namespace {

using Json = nlohmann::json;
using Handler = std::function<Result<Json>(Window&, const ipc::ArgReader&)>;

// Passes a failure on unchanged; a success becomes a bare JSON value such as true, 1.5 or a
// string.
template <typename T>
Result<Json> as_json(Result<T> value) {
  if (!value) return fail(value.error());
  return Json(*value);
}

// A void success carries nothing to send, so it is answered as null.
Result<Json> done(Result<void> result) {
  if (!result) return fail(result.error());
  return Json(nullptr);
}

Result<Json> position(Result<PhysicalPosition> value) {
  if (!value) return fail(value.error());
  return Json{{"x", value->x}, {"y", value->y}};
}

Result<Json> size(Result<PhysicalSize> value) {
  if (!value) return fail(value.error());
  return Json{{"width", value->width}, {"height", value->height}};
}

// An unnamed monitor gets a null name instead of an empty string, so a page can test for it
// directly.
Json monitor_json(const Monitor& monitor) {
  return Json{{"name", monitor.name.empty() ? Json(nullptr) : Json(monitor.name)},
              {"position", {{"x", monitor.position.x}, {"y", monitor.position.y}}},
              {"size", {{"width", monitor.size.width}, {"height", monitor.size.height}}},
              {"scaleFactor", monitor.scale_factor}};
}

// Reads a number from the key itself or from an object under "value" ({value: {x, y}}).
Result<double> coordinate(std::string_view cmd, const Json& raw, std::string_view key) {
  // An object under "value" wins outright: for key "x", {value: {x: 10}} and {x: 10} both give 10,
  // but once "value" is an object a top-level "x" is not looked at. A "value" of another type is
  // ignored here.
  if (raw.is_object() && raw.contains("value") && raw["value"].is_object()) {
    return ipc::ArgReader(cmd, raw["value"]).number(key);
  }
  return ipc::ArgReader(cmd, raw).number(key);
}

// Commands that need only the window itself. The table is built once, on first use, and
// `std::less<>` lets `contains` search by string_view without making a string. A command added
// here is accepted by `known` automatically.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"close", [](Window& w, const ipc::ArgReader&) { return done(w.close()); }},
      {"minimize", [](Window& w, const ipc::ArgReader&) { return done(w.minimize()); }},
      {"unminimize", [](Window& w, const ipc::ArgReader&) { return done(w.unminimize()); }},
      {"maximize", [](Window& w, const ipc::ArgReader&) { return done(w.maximize()); }},
      {"unmaximize", [](Window& w, const ipc::ArgReader&) { return done(w.unmaximize()); }},
      {"toggle_maximize", [](Window& w, const ipc::ArgReader&) { return done(w.toggle_maximize()); }},
      {"internal_toggle_maximize", [](Window& w, const ipc::ArgReader&) { return done(w.toggle_maximize()); }},
      {"set_focus", [](Window& w, const ipc::ArgReader&) { return done(w.set_focus()); }},
      {"start_dragging", [](Window& w, const ipc::ArgReader&) { return done(w.start_dragging()); }},
      {"show", [](Window& w, const ipc::ArgReader&) { return done(w.show()); }},
      {"hide", [](Window& w, const ipc::ArgReader&) { return done(w.hide()); }},
      {"is_fullscreen", [](Window& w, const ipc::ArgReader&) { return as_json(w.is_fullscreen()); }},
      {"is_maximized", [](Window& w, const ipc::ArgReader&) { return as_json(w.is_maximized()); }},
      {"is_minimized", [](Window& w, const ipc::ArgReader&) { return as_json(w.is_minimized()); }},
      {"is_focused", [](Window& w, const ipc::ArgReader&) { return as_json(w.is_focused()); }},
      {"is_visible", [](Window& w, const ipc::ArgReader&) { return as_json(w.is_visible()); }},
      {"scale_factor", [](Window& w, const ipc::ArgReader&) { return as_json(w.scale_factor()); }},
      {"title", [](Window& w, const ipc::ArgReader&) { return as_json(w.title()); }},
      {"inner_position", [](Window& w, const ipc::ArgReader&) { return position(w.inner_position()); }},
      {"outer_position", [](Window& w, const ipc::ArgReader&) { return position(w.outer_position()); }},
      {"inner_size", [](Window& w, const ipc::ArgReader&) { return size(w.inner_size()); }},
      {"outer_size", [](Window& w, const ipc::ArgReader&) { return size(w.outer_size()); }},
  };
  return table;
}

// Window properties this framework does not let pages change: answered from what windows are.
const std::map<std::string, bool, std::less<>>& fixed_flags() {
  static const std::map<std::string, bool, std::less<>> table = {
      {"is_closable", true},  {"is_maximizable", true}, {"is_minimizable", true},
      {"is_enabled", true},   {"is_resizable", true},   {"is_decorated", false},
      {"is_always_on_top", false},
  };
  return table;
}

// Expects a command that `known` accepts. Errors are returned, not sent, so the caller answers
// exactly once.
Result<Json> run(WindowManager& windows, std::string_view command, const ipc::InvokeMessage& message) {
  const ipc::ArgReader args(message.cmd, message.args);
  // These three commands are handled before the label is read, so they work whatever `label` says.
  if (command == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& window : windows.windows()) labels.push_back(window->label());
    return labels;
  }
  if (command == "available_monitors") {
    Json list = Json::array();
    for (const auto& monitor : windows.monitors()) list.push_back(monitor_json(monitor));
    return list;
  }
  if (command == "primary_monitor") {
    const auto monitors = windows.monitors();
    // The first monitor in the manager's list is taken as the primary one; an empty list gives
    // null, not an error.
    return monitors.empty() ? Json(nullptr) : monitor_json(monitors.front());
  }
  auto label = args.optional_text("label");
  if (!label) return fail(label.error());
  // An absent label means the window the message came from; an error in reading it was already
  // returned above and does not fall back to the caller.
  const std::string target = label->value_or(message.window_label);
  auto window = windows.get_window(target);
  if (!window) return fail(Error::not_found("window not found: " + target));

  // Looked up after the window, so even a constant flag answers not found when the label names no
  // window.
  if (auto flag = fixed_flags().find(command); flag != fixed_flags().end()) return Json(flag->second);
  if (command == "current_monitor") {
    auto monitor = window->current_monitor();
    if (!monitor) return fail(monitor.error());
    // Two layers are unwrapped: a failed query was returned as an error above, while a successful
    // one without a monitor becomes null.
    return *monitor ? monitor_json(**monitor) : Json(nullptr);
  }
  if (command == "set_fullscreen") {
    const auto& raw = message.args;
    // The object and key checks must come first, because indexing a const JSON value by a missing
    // key is undefined. Numbers and strings such as 1 or "true" are refused, not converted.
    if (!raw.is_object() || !raw.contains("value") || !raw["value"].is_boolean()) {
      return fail(ipc::argument_error(message.cmd, "value", "expected a boolean"));
    }
    return done(window->set_fullscreen(raw["value"].get<bool>()));
  }
  if (command == "set_position") {
    // Both coordinates are read before the window is touched, so a bad `y` cannot leave it half
    // moved.
    auto x = coordinate(message.cmd, message.args, "x");
    if (!x) return fail(x.error());
    auto y = coordinate(message.cmd, message.args, "y");
    if (!y) return fail(y.error());
    return done(window->set_position({*x, *y}));
  }
  if (command == "set_size") {
    auto width = coordinate(message.cmd, message.args, "width");
    if (!width) return fail(width.error());
    auto height = coordinate(message.cmd, message.args, "height");
    if (!height) return fail(height.error());
    return done(window->set_size({*width, *height}));
  }
  // `at` throws for a missing key, so every command `known` lists by name needs its own branch
  // above.
  return handlers().at(std::string(command))(*window, args);
}

// Must accept exactly what `run` can answer: a command with its own branch there has to be named
// here as well, while entries in the two tables are found by themselves.
bool known(std::string_view command) {
  return command == "get_all_windows" || command == "available_monitors" || command == "primary_monitor" ||
         command == "current_monitor" || command == "set_fullscreen" || command == "set_position" ||
         command == "set_size" || handlers().contains(command) || fixed_flags().contains(command);
}

}  // namespace

void install_window_plugin(ipc::IpcRouter& router, WindowManager& windows) {
  // The manager is captured by reference, so it must outlive the router's use of this callback.
  // Returning false leaves the command unanswered here; true means the responder has been used.
  router.add_plugin("window", [&windows](std::string_view command, ipc::InvokeCall& call) {
    if (!known(command)) return false;
    call.responder.answer(run(windows, command, call.message));
    return true;
  });
}

}  // namespace zuvi::framework::plugins
