#pragma once

#include "core/commands/command_table.h"
#include "update/update_context.h"

namespace zuvi::update {

// Puts the bodies of the five update commands into the dispatcher's table: the status query
// (synchronous, main thread) and the check, download, install and cancel (tasks).
void register_update_commands(core::CommandTable& table, UpdateContextPtr context);

}  // namespace zuvi::update
