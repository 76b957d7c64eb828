/*
 * Connects the update functions to the command table under their frontend names. Each registered
 * handler holds a shared pointer to the context, so the context lives at least as long as the
 * handlers do. The asynchronous ones start a small coroutine that passes the command's answer on.
 */
#include "update/update_commands.h"

#include "update/update_check.h"
#include "update/update_download.h"
#include "update/update_install.h"
#include "update/update_slot.h"

namespace zuvi::update {

namespace {

// Coroutine functions with parameters, so nothing a task needs lives in a lambda's captures.
framework::Task<core::CommandAnswer> check_body(UpdateContextPtr context) {
  co_return co_await desktop_check_update(std::move(context));
}

framework::Task<core::CommandAnswer> download_body(UpdateContextPtr context, core::CommandCall call) {
  // `call` is taken by value, so its arguments live in the coroutine's frame until the body runs.
  // An absent "version" is passed on as an empty optional.
  co_return desktop_download_update(context, call.args.optional_text("version"));
}

framework::Task<core::CommandAnswer> install_body(UpdateContextPtr context) {
  // Nothing is awaited here: the install function does its work before the task yields an answer.
  co_return desktop_install_update(context);
}

framework::Task<core::CommandAnswer> cancel_body(UpdateContextPtr context) {
  co_return desktop_cancel_update(*context);
}

}  // namespace

void register_update_commands(core::CommandTable& table, UpdateContextPtr context) {
  table.set_sync("desktop_update_status",
                 [context](const core::CommandCall&) { return desktop_update_status(*context); });
  table.set_async("desktop_check_update", [context](core::CommandCall) { return check_body(context); });
  table.set_async("desktop_download_update",
                  [context](core::CommandCall call) { return download_body(context, std::move(call)); });
  table.set_async("desktop_install_update", [context](core::CommandCall) { return install_body(context); });
  table.set_async("desktop_cancel_update", [context](core::CommandCall) { return cancel_body(context); });
}

}  // namespace zuvi::update
