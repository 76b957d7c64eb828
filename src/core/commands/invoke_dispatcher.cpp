/*
 * Routes a page's call to its table entry and turns the outcome into an answer on the call's
 * responder. A synchronous body has finished when dispatch returns; for an asynchronous one the
 * message and responder move into a task that outlives the call. Both paths read the arguments,
 * run the body and convert its result, in that order. Exceptions become error text, except an
 * aborted operation inside a task, which is rethrown.
 */
#include "core/commands/invoke_dispatcher.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace zuvi::core {

namespace fw = framework;
namespace ipc = framework::ipc;

namespace {

// Everything an asynchronous command needs, owned by its task.
struct PendingCall {
  std::shared_ptr<const CommandTable> table;  // keeps the body alive while the task runs
  const CommandTable::Entry* entry = nullptr;
  CommandContext context;
  ipc::InvokeMessage message;
  ipc::Responder responder;
};

// Takes its state by value so that the coroutine frame owns it; nothing in the task refers to the
// InvokeCall that dispatch received.
fw::Task<void> run_async_command(PendingCall pending) {
  auto args = CommandArgs::read(*pending.entry->spec, pending.message.args);
  if (!args) {
    pending.responder.reject(std::move(args.error().message));
    co_return;
  }
  // Moves the strings out of the message, so pending.message must not be read for them after this
  // point.
  CommandCall call{pending.context, std::move(pending.message.cmd), std::move(*args),
                   std::move(pending.message.window_label), std::move(pending.message.webview_label)};
  // Starts as an error because a default-built CommandAnswer counts as a success holding null. The
  // body's result or a handler overwrites it before it is sent.
  CommandAnswer answer = std::unexpected(std::string());
  try {
    // Named first: GCC 12 mishandles temporaries with destructors inside a co_await expression.
    auto body = pending.entry->async(std::move(call));
    answer = co_await std::move(body);
  } catch (const asio::system_error& error) {
    // This handler has to stand before the catch-all, which would otherwise turn an abort into an
    // ordinary error answer.
    if (error.code() == asio::error::operation_aborted) throw;  // aborted: the responder reports it
    answer = std::unexpected(std::string(error.what()));
  } catch (...) {
    answer = std::unexpected(fw::describe_exception(std::current_exception()));
  }
  pending.responder.answer(to_invoke_result(std::move(answer)));
}

}  // namespace

ipc::InvokeResult to_invoke_result(CommandAnswer answer) {
  if (!answer) return ipc::InvokeResult(std::unexpect, std::move(answer.error()));
  // Built in place, so the answer keeps its key order wherever the channel's JSON type keeps it.
  return ipc::InvokeResult(std::in_place, std::move(*answer));
}

InvokeDispatcher::InvokeDispatcher(std::shared_ptr<const CommandTable> table, CommandContext context)
    : table_(std::move(table)), context_(context) {}

// True means the call was taken over, even if it ended in a rejection; false leaves the call
// untouched for the router.
bool InvokeDispatcher::dispatch(ipc::InvokeCall& call) const {
  const CommandTable::Entry* entry = table_->find(call.message.cmd);
  if (entry == nullptr) return false;

  if (entry->spec->mode == CommandMode::Async) {
    // From here on call holds moved-from objects, so this branch must not use its message or
    // responder again.
    PendingCall pending{table_, entry, context_, std::move(call.message), std::move(call.responder)};
    context_.tasks->spawn(run_async_command(std::move(pending)), [](const std::string& error) {
      std::fputs(fmt::format("[zuvi-desktop] command task failed: {}\n", error).c_str(), stderr);
    });
    return true;
  }

  auto args = CommandArgs::read(*entry->spec, call.message.args);
  if (!args) {
    call.responder.reject(std::move(args.error().message));
    return true;
  }
  const CommandCall command{context_, call.message.cmd, std::move(*args), call.message.window_label,
                            call.message.webview_label};
  CommandAnswer answer = std::unexpected(std::string());
  try {
    answer = entry->sync(command);
  } catch (...) {
    // This also covers the std::logic_error from a body that asks for a wrong key: the page gets
    // an error, and the router sees no exception.
    answer = std::unexpected(fw::describe_exception(std::current_exception()));
  }
  call.responder.answer(to_invoke_result(std::move(answer)));
  return true;
}

ipc::DispatcherHook InvokeDispatcher::hook(std::shared_ptr<const InvokeDispatcher> dispatcher) {
  return [dispatcher = std::move(dispatcher)](ipc::InvokeCall& call) { return dispatcher->dispatch(call); };
}

}  // namespace zuvi::core
