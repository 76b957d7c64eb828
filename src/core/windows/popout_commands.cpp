/*
 * Implements the commands that open, move, drag, close and list popout windows. Each one that
 * takes a label checks it first, and geometry is checked for finite numbers before a window is
 * touched. Opening runs as a task: it validates, builds the options, posts the window work to the
 * application's loop and awaits the answer over a one-shot channel. The other commands call the
 * windows directly and answer at once. Opening demands a stricter label than they do, and move,
 * drag and close treat a missing window as done.
 */
#include "core/windows/popout_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/windows/main_window.h"
#include "framework/one_shot.h"

namespace zuvi::core {

namespace {

// Looser than is_creatable_popout_label: there is no length or character limit. The bare "popout:"
// passes too.
bool has_popout_prefix(std::string_view label) {
  return label.size() >= kPopoutPrefix.size() && label.starts_with(kPopoutPrefix);
}

std::string label_error(std::string_view label) { return fmt::format("非法弹出窗 label: {}", label); }

std::optional<std::string> geometry_error(const CommandCall& call, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!window_coordinate(call.args.number(key)))
      return fmt::format("invalid popout geometry: {} must be a finite number", key);
  }
  return std::nullopt;
}

// The part of desktop_popout_tab that touches windows; main thread.
CommandAnswer open_or_focus_popout(framework::Application& app, const framework::WindowOptions& options) {
  // An existing window keeps its place, size and page; the rest of the options matters only when
  // the label is new. A failed unminimize is ignored, a failed focus is the answer.
  if (auto existing = app.windows().get_window(options.label)) {
    (void)existing->unminimize();
    if (auto focused = existing->set_focus(); !focused) return std::unexpected(focused.error().message);
    return nullptr;
  }
  if (auto created = app.windows().create_window(options); !created)
    return std::unexpected(fmt::format("创建弹出窗失败: {}", created.error().message));
  return nullptr;
}

// The call is taken by value so that the coroutine frame owns it; a reference could dangle once
// the task is suspended and the caller moves on.
framework::Task<CommandAnswer> popout_tab(CommandCall call) {
  const std::string& label = call.args.text("label");
  const std::string& route = call.args.text("route");
  if (!is_creatable_popout_label(label)) co_return std::unexpected(label_error(label));
  if (!is_popout_route(route)) co_return std::unexpected(fmt::format("非法弹出窗路由: {}", route));
  if (auto error = geometry_error(call, {"x", "y", "width", "height"}))
    co_return std::unexpected(fmt::format("创建弹出窗失败: {}", *error));

  const auto& browser_arguments = call.context.states->state<state::ShellBrowserArguments>().value;
  auto options = popout_window_options(label, route, call.args.number("x"), call.args.number("y"),
                                       call.args.number("width"), call.args.number("height"), browser_arguments);

  auto [sender, receiver] = framework::OneShot<CommandAnswer>::make(call.context.tasks->executor());
  framework::Application* app = call.context.app;
  // The closure runs later on the loop, so it owns the options and the sender. The shared_ptr
  // keeps the closure copyable even if the sender itself is not.
  const bool posted = app->loop().post(
      [app, options = std::move(options), sender = std::make_shared<decltype(sender)>(std::move(sender))]() {
        sender->send(open_or_focus_popout(*app, options));
      });
  if (!posted) co_return std::unexpected(std::string("创建弹出窗失败: the application is exiting"));
  auto answer = co_await receiver.receive();
  // There are two layers of failure: the channel gave no answer, which is reported here, or the
  // answer itself is an error, which is passed on unchanged below.
  if (!answer) co_return std::unexpected(fmt::format("创建弹出窗失败: {}", answer.error()));
  co_return std::move(*answer);
}

CommandAnswer move_popout(const CommandCall& call) {
  const std::string& label = call.args.text("label");
  if (!has_popout_prefix(label)) return std::unexpected(label_error(label));
  if (auto error = geometry_error(call, {"x", "y"}))
    return std::unexpected(fmt::format("移动弹出窗失败: {}", *error));
  auto window = call.context.app->windows().get_window(label);
  if (!window) return nullptr;
  // geometry_error has already refused non-finite x and y, so both optionals hold a value here.
  const framework::LogicalPosition position{*window_coordinate(call.args.number("x")),
                                            *window_coordinate(call.args.number("y"))};
  if (auto moved = window->set_position(position); !moved)
    return std::unexpected(fmt::format("移动弹出窗失败: {}", moved.error().message));
  return nullptr;
}

CommandAnswer grab_popout(const CommandCall& call) {
  const std::string& label = call.args.text("label");
  if (!has_popout_prefix(label)) return std::unexpected(label_error(label));
  if (auto window = call.context.app->windows().get_window(label)) (void)window->start_dragging();
  return nullptr;
}

CommandAnswer dock_popout(const CommandCall& call) {
  const std::string& label = call.args.text("label");
  if (!has_popout_prefix(label)) return std::unexpected(label_error(label));
  auto window = call.context.app->windows().get_window(label);
  if (!window) return nullptr;
  if (auto closed = window->close(); !closed)
    return std::unexpected(fmt::format("关闭弹出窗失败: {}", closed.error().message));
  return nullptr;
}

CommandAnswer list_popouts(const CommandCall& call) {
  std::vector<std::string> labels;
  for (const auto& window : call.context.app->windows().windows()) {
    if (is_popout_window_label(window->label())) labels.push_back(window->label());
  }
  // Sorted so that the answer does not depend on the order in which the windows are listed.
  std::sort(labels.begin(), labels.end());
  return nlohmann::ordered_json(labels);
}

}  // namespace

bool is_creatable_popout_label(std::string_view label) {
  if (label.size() > 128 || !label.starts_with(kPopoutPrefix)) return false;
  // The prefix check has passed, so the start of this range is at most the end. For the bare
  // prefix the range is empty and all_of is true.
  return std::all_of(label.begin() + kPopoutPrefix.size(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '-' ||
           c == '.' || c == ':' || c == '_';
  });
}

bool is_popout_route(std::string_view route) { return route.size() >= 7 && route.starts_with("?popout"); }

std::optional<double> window_coordinate(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return std::clamp(value, -kMaxWindowCoordinate, kMaxWindowCoordinate);
}

framework::WindowOptions popout_window_options(const std::string& label, const std::string& route, double x,
                                               double y, double width, double height,
                                               const std::optional<std::string>& browser_arguments) {
  framework::WindowOptions options;
  options.label = label;
  options.title = "Zuvi App";
  options.url = "index.html" + route;
  // Non-finite sizes count as 0 and are then raised to the minimum: a width of 300 or NaN gives
  // 480, while 250000 is clamped to 100000.
  options.size = {std::max(window_coordinate(width).value_or(0), 480.0),
                  std::max(window_coordinate(height).value_or(0), 360.0)};
  options.position = framework::LogicalPosition{window_coordinate(x).value_or(0), window_coordinate(y).value_or(0)};
  options.decorations = false;
  options.focus = false;
  options.additional_browser_args = browser_arguments;
  return options;
}

void register_popout_commands(CommandTable& table) {
  table.set_async("desktop_popout_tab", [](CommandCall call) { return popout_tab(std::move(call)); });
  table.set_sync("desktop_move_popout", move_popout);
  table.set_sync("desktop_grab_popout", grab_popout);
  table.set_sync("desktop_dock_popout", dock_popout);
  table.set_sync("desktop_list_popouts", list_popouts);
}

}  // namespace zuvi::core
