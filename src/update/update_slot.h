#pragma once

#include <cstdint>
#include <string>

#include "state/update_state.h"
#include "update/update_context.h"

namespace zuvi::update {

// Shared routines of every update operation, all working on the update slot of the shared
// state. "Under the lock" means inside one `update_slot.with` edit.
//
// The generation rule: every new operation, a cancel and the exit reset raise the slot's
// generation; a task writes (and emits) only while the slot's generation still equals the one
// it was started with, so a replaced or cancelled task can finish without reporting anything.

// Sends the slot's snapshot as "zuvi://desktop-update". Called under the lock; a failing
// emission is dropped.
void emit_update_status(const UpdateContext& context, const state::DesktopUpdateState& slot);
void emit_status_record(const UpdateContext& context, const state::DesktopUpdateStatus& status);

// Locks again and emits only while the generation is still `generation`.
void emit_update_status_if_current(const UpdateContext& context, std::uint64_t generation);

// Start a download runner / an install task and file its handle in the slot when the
// generation is still current (otherwise the task runs on detached and writes nothing).
void spawn_update_download(const UpdateContextPtr& context, std::uint64_t generation, bool install_after_download);
void spawn_update_install_task(const UpdateContextPtr& context, std::uint64_t generation);

// The last step of every update task: forget its handle when it is still the current one.
void clear_update_task(const UpdateContext& context, std::uint64_t generation);

// Records a failed step of the operation `generation`: the slot becomes "error" (or stays
// installable as "readyToInstall" when `keep_download` and a download is held) with `message`;
// the event always says "error", with `pending` telling whether a download is still held.
void record_update_failure(const UpdateContext& context, std::uint64_t generation, const std::string& message,
                           bool keep_download);
// The same, for a caller that holds the lock already.
void record_update_failure_locked(const UpdateContext& context, state::DesktopUpdateState& slot,
                                  const std::string& message, bool keep_download);

// At application exit: raises the generation, aborts the task, drops the kept download and
// sets "idle" without an event; version, message and the byte counts stay.
void reset_update_state(const UpdateContext& context);

// The `desktop_update_status` command.
CommandResult desktop_update_status(const UpdateContext& context);

}  // namespace zuvi::update
