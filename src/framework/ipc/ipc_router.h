#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/event_loop.h"
#include "framework/ipc/command_access.h"
#include "framework/ipc/invoke_message.h"
#include "framework/ipc/responder.h"
#include "framework/page_channel.h"

namespace zuvi::framework::ipc {

// One call on its way to a handler: the message, where it came from and its answer.
// A handler that takes the call moves what it needs out of it (the Responder at least).
struct InvokeCall {
  InvokeMessage message;
  CallOrigin origin = CallOrigin::Remote;
  Responder responder;
};

// The shell's command dispatcher. Returns true when it took the call (it answers it now or
// later through `call.responder`); false when the name is not one of its commands, leaving
// the Responder in `call` untouched so the router can answer "Command {} not found".
// Runs on the main thread.
using DispatcherHook = std::function<bool(InvokeCall& call)>;

// Handles the commands of one framework group ("window", "event", …). Gets the command name
// after "plugin:<group>|" and follows the same take-or-return-false rule as the dispatcher.
// Runs on the main thread.
using PluginCommandHook = std::function<bool(std::string_view command, InvokeCall& call)>;

// Routes every call from a page:
//   1. invoke key: a wrong key is refused and reaches no handler and no access check;
//   2. access: the page's origin (app page or not), its window and the command go to the
//      `CommandAccess` check, for the shell's own commands too; a refusal answers
//      "Command {} not allowed by ACL";
//   3. "plugin:<group>|<command>" names go to the hook of their group, every other name to the
//      dispatcher; a name nobody takes answers "Command {} not found".
//
// Thread rules: construct, register hooks and call `handle` on the main thread. The reply sink
// given to `handle` is always called on the main thread, exactly once, even when a handler
// answers from a worker thread (the answer is posted to the event loop; after the loop has
// exited it is dropped).
class IpcRouter {
public:
  // `app_origins`: origins of the application's own pages (see `origin_of`); calls from any
  // other page are remote.
  IpcRouter(EventLoop& loop, std::string invoke_key, std::vector<std::string> app_origins,
            std::shared_ptr<const CommandAccess> access);

  const std::string& invoke_key() const { return invoke_key_; }

  void set_dispatcher(DispatcherHook dispatcher);
  void add_plugin(std::string group, PluginCommandHook hook);

  void handle(InvokeMessage message, Responder::Sink reply);

  // The same for a backend's raw page message (body {"cmd", "args", "key"}); a body that is
  // not such an object is rejected with "invalid invoke message" and reaches nothing.
  void handle_page_message(PageMessage message, PageReply reply);

  CallOrigin classify(std::string_view page_url) const;

private:
  Responder::Sink on_main_thread(Responder::Sink reply) const;
  bool route(InvokeCall& call);

  EventLoop& loop_;
  std::string invoke_key_;
  std::vector<std::string> app_origins_;
  std::shared_ptr<const CommandAccess> access_;
  DispatcherHook dispatcher_;
  std::map<std::string, PluginCommandHook, std::less<>> plugins_;
};

}  // namespace zuvi::framework::ipc
