#pragma once

#include <memory>

#include "core/commands/command_table.h"
#include "framework/ipc/ipc_router.h"

namespace zuvi::core {

// The shell's command dispatcher, installed on the invoke router. A name outside the table is
// left to the router (false), which answers "Command {} not found". A synchronous command reads
// its arguments and runs its body right here on the main thread; an asynchronous one becomes a
// task that reads its arguments and awaits its body. Argument errors reject the call before any
// body runs; a body's error text is answered unchanged; every call is answered exactly once.
class InvokeDispatcher {
public:
  InvokeDispatcher(std::shared_ptr<const CommandTable> table, CommandContext context);

  bool dispatch(framework::ipc::InvokeCall& call) const;

  // For `IpcRouter::set_dispatcher`; the hook keeps the dispatcher alive.
  static framework::ipc::DispatcherHook hook(std::shared_ptr<const InvokeDispatcher> dispatcher);

private:
  std::shared_ptr<const CommandTable> table_;
  CommandContext context_;
};

// Converts a body's answer into what the invoke channel carries.
framework::ipc::InvokeResult to_invoke_result(CommandAnswer answer);

}  // namespace zuvi::core
