/*
 * Takes calls from pages to the commands that answer them. `handle_page_message` turns a raw
 * bridge message into an `InvokeMessage` for `handle`, which checks the invoke key, then the
 * access rule, and only then lets `route` choose a plugin hook or the dispatcher. Answers return
 * through a `Responder` whose sink hops to the main thread.
 */
#include "framework/ipc/ipc_router.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "framework/ipc/invoke_key.h"
#include "framework/ipc/page_origin.h"
#include "framework/task_runtime.h"

namespace zuvi::framework::ipc {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

IpcRouter::IpcRouter(EventLoop& loop, std::string invoke_key, std::vector<std::string> app_origins,
                     std::shared_ptr<const CommandAccess> access)
    : loop_(loop), invoke_key_(std::move(invoke_key)), app_origins_(std::move(app_origins)),
      access_(std::move(access)) {
  // The checks read the members because the parameters have already been moved from.
  if (invoke_key_.empty()) throw std::invalid_argument("the invoke key must not be empty");
  if (!access_) throw std::invalid_argument("the router needs an access check");
}

void IpcRouter::set_dispatcher(DispatcherHook dispatcher) { dispatcher_ = std::move(dispatcher); }

void IpcRouter::add_plugin(std::string group, PluginCommandHook hook) {
  // Adding a group a second time replaces its hook.
  plugins_.insert_or_assign(std::move(group), std::move(hook));
}

CallOrigin IpcRouter::classify(std::string_view page_url) const {
  const auto origin = origin_of(page_url);
  // A URL that yields no origin is treated as remote, the less privileged side.
  if (!origin) return CallOrigin::Remote;
  return std::ranges::find(app_origins_, *origin) != app_origins_.end() ? CallOrigin::Local : CallOrigin::Remote;
}

Responder::Sink IpcRouter::on_main_thread(Responder::Sink reply) const {
  // Good for one call, since `reply` is moved out when used. The closure refers to the loop and
  // not to the router, so the loop must outlive it; once the loop has exited, a posted answer is
  // dropped.
  return [&loop = loop_, reply = std::move(reply)](InvokeResult result) mutable {
    if (loop.is_main_thread()) {
      reply(std::move(result));
      return;
    }
    loop.post([reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); });
  };
}

void IpcRouter::handle(InvokeMessage message, Responder::Sink reply) {
  InvokeCall call;
  call.responder = Responder(message.cmd, on_main_thread(std::move(reply)));

  if (!invoke_key_matches(invoke_key_, message.key)) {
    // The name comes from an unverified page: keep it out of the log.
    std::fputs("[zuvi-desktop] refused a command with a wrong invoke key\n", stderr);
    call.responder.reject("Invalid invoke key");
    return;
  }

  call.origin = classify(message.page_url);
  // `site` holds views into `message`, so the message may be moved into `call` only after the
  // access check.
  const CallSite site{call.origin, message.page_url, message.window_label, message.webview_label};
  if (!access_->allows(message.cmd, site)) {
    call.responder.reject(not_allowed_message(message.cmd));
    return;
  }

  call.message = std::move(message);
  // A copy, because a hook may move the message away and the not-found text still needs the name.
  const std::string cmd = call.message.cmd;
  bool taken = false;
  try {
    taken = route(call);
  } catch (...) {
    // Exceptions stop here and become the call's error text.
    call.responder.reject(describe_exception(std::current_exception()));
    return;
  }
  if (!taken) call.responder.reject(not_found_message(cmd));
}

void IpcRouter::handle_page_message(PageMessage message, PageReply reply) {
  Responder::Sink sink = [reply = std::move(reply)](InvokeResult result) {
    if (result) reply(true, std::move(*result));
    else reply(false, OutJson(std::move(result.error())));
  };
  // With exceptions off, malformed text gives a discarded value; that is not an object, so `text`
  // finds nothing and the call is rejected below.
  auto body = nlohmann::json::parse(message.body, nullptr, /*allow_exceptions=*/false);
  const auto text = [&](const char* key) -> const nlohmann::json* {
    const auto it = body.is_object() ? body.find(key) : body.end();
    return it != body.end() && it->is_string() ? &*it : nullptr;
  };
  const auto* cmd = text("cmd");
  const auto* key = text("key");
  if (!cmd || !key) {
    sink(InvokeResult(std::unexpect, "invalid invoke message"));
    return;
  }
  InvokeMessage invoke;
  invoke.cmd = cmd->get<std::string>();
  invoke.key = key->get<std::string>();
  // `body` is known to be an object here, as both lookups succeeded. `cmd` and `key` point into it
  // and were copied out first.
  if (const auto args = body.find("args"); args != body.end()) invoke.args = std::move(*args);
  else invoke.args = nlohmann::json::object();
  invoke.window_label = std::move(message.window_label);
  invoke.webview_label = std::move(message.web_view_label);
  invoke.page_url = std::move(message.page_url);
  handle(std::move(invoke), std::move(sink));
}

bool IpcRouter::route(InvokeCall& call) {
  std::string_view cmd = call.message.cmd;
  // Names without the prefix go to the dispatcher alone; with none installed the command counts as
  // not found.
  if (!cmd.starts_with(kPluginPrefix)) return dispatcher_ && dispatcher_(call);
  cmd.remove_prefix(kPluginPrefix.size());
  // "plugin:window|minimize" splits at the first bar into group "window" and command "minimize";
  // without a bar it is not found.
  const auto bar = cmd.find('|');
  if (bar == std::string_view::npos) return false;
  const auto hook = plugins_.find(cmd.substr(0, bar));
  if (hook == plugins_.end() || !hook->second) return false;
  // The hook may move the message out of `call`; keep the command name in its own string.
  const std::string command(cmd.substr(bar + 1));
  return hook->second(command, call);
}

}  // namespace zuvi::framework::ipc
