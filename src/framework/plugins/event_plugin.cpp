/*
 * Connects the page's event commands to the event bus. The hook accepts four command names, one
 * function reads their arguments and calls the bus, and its value or error becomes the call's
 * answer before the hook returns.
 */
#include "framework/plugins/event_plugin.h"

#include <cmath>

#include "framework/ipc/arg_reader.h"

namespace zuvi::framework::plugins {

namespace {

// Handler ids are page-made integers; anything else is refused rather than truncated.
Result<std::uint64_t> handler_id(std::string_view cmd, const nlohmann::json& args, std::string_view key) {
  auto number = ipc::ArgReader(cmd, args).number(key);
  if (!number) return fail(number.error());
  // The limit is 2^53 - 1; a double holds each whole number up to there exactly, so the cast below
  // loses nothing. 1.5 fails because its floor is 1.
  if (*number < 0 || *number > 9007199254740991.0 || std::floor(*number) != *number) {
    return fail(ipc::argument_error(cmd, key, "expected a non-negative integer"));
  }
  return static_cast<std::uint64_t>(*number);
}

Result<nlohmann::json> run(EventBus& events, std::string_view command, const ipc::InvokeMessage& message) {
  const std::string cmd = message.cmd;
  const ipc::ArgReader args(cmd, message.args);
  auto event = args.text("event");
  if (!event) return fail(event.error());
  if (command == "listen") {
    auto id = handler_id(cmd, message.args, "handler");
    if (!id) return fail(id.error());
    if (auto ok = events.page_listen(message.webview_label, *event, *id); !ok) return fail(ok.error());
    // The page gets its own handler id back, the number that unlisten expects as eventId.
    return nlohmann::json(*id);
  }
  if (command == "unlisten") {
    auto id = handler_id(cmd, message.args, "eventId");
    if (!id) return fail(id.error());
    events.page_unlisten(message.webview_label, *event, *id);
    return nlohmann::json(nullptr);
  }
  auto payload = args.json_value("payload");
  // A payload that can't be read is sent as null instead of failing the call.
  nlohmann::json value = payload ? std::move(*payload) : nlohmann::json(nullptr);
  if (command == "emit") {
    if (auto ok = events.emit(*event, std::move(value)); !ok) return fail(ok.error());
    return nlohmann::json(nullptr);
  }
  // Only emit_to gets this far, since the hook lets no other name in.
  auto target = args.text("target");
  if (!target) return fail(target.error());
  if (auto ok = events.emit_to(*target, *event, std::move(value)); !ok) return fail(ok.error());
  return nlohmann::json(nullptr);
}

}  // namespace

void install_event_plugin(ipc::IpcRouter& router, EventBus& events) {
  router.add_plugin("event", [&events](std::string_view command, ipc::InvokeCall& call) {
    // Check the name before touching the responder: returning false must leave it unanswered for
    // the router.
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;
    call.responder.answer(run(events, command, call.message));
    return true;
  });
}

}  // namespace zuvi::framework::plugins
