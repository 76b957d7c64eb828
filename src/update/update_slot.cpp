/*
 * Provides what the update operations share around the slot: sending its snapshot, starting tasks
 * and filing their handles, recording failures and resetting at exit. Slot access goes through
 * `update_slot.with` or happens inside a caller's edit, so a status and the event made from it
 * describe the same moment. Routines that are given a generation leave the slot alone when it has
 * moved on.
 */
#include "update/update_slot.h"

#include "update/update_download.h"
#include "update/update_install.h"
#include "update/update_messages.h"

namespace zuvi::update {

void emit_status_record(const UpdateContext& context, const state::DesktopUpdateStatus& status) {
  if (!context.hooks.emit_event) return;
  try {
    context.hooks.emit_event(state::to_json(status));
  } catch (...) {
    // A window that cannot take the event must not poison the slot or stop the operation.
  }
}

void emit_update_status(const UpdateContext& context, const state::DesktopUpdateState& slot) {
  emit_status_record(context, state::update_status_snapshot(slot));
}

void emit_update_status_if_current(const UpdateContext& context, std::uint64_t generation) {
  (void)context.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (slot.generation == generation) emit_update_status(context, slot);
  });
}

namespace {

void file_task_handle(const UpdateContext& context, std::uint64_t generation, const framework::AbortHandle& handle) {
  (void)context.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    // A task that already ended (and cleared its slot) is not filed again.
    if (slot.generation == generation && !handle.finished()) slot.task = handle;
  });
}

}  // namespace

void spawn_update_download(const UpdateContextPtr& context, std::uint64_t generation, bool install_after_download) {
  // The handle exists only after the spawn, when the task may already be running or even finished,
  // so filing it is a separate step with its own checks.
  const auto handle = context->runtime.spawn(run_update_download(context, generation, install_after_download));
  file_task_handle(*context, generation, handle);
}

void spawn_update_install_task(const UpdateContextPtr& context, std::uint64_t generation) {
  const auto handle = context->runtime.spawn(update_install_task(context, generation));
  file_task_handle(*context, generation, handle);
}

void clear_update_task(const UpdateContext& context, std::uint64_t generation) {
  (void)context.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    // Without the comparison an old task would drop the handle of the operation that replaced it,
    // and a cancel could no longer abort that one.
    if (slot.generation == generation) slot.task.reset();
  });
}

void record_update_failure_locked(const UpdateContext& context, state::DesktopUpdateState& slot,
                                  const std::string& message, bool keep_download) {
  if (!keep_download) slot.pending_install.reset();
  slot.status = std::string(slot.pending_install ? kReadyToInstall : kError);
  slot.message = message;
  // The event is made from a changed copy. With a kept download the windows hear "error" while the
  // slot says "readyToInstall", so a later status query reports an installable update with the
  // failure message.
  auto status = state::update_status_snapshot(slot);
  status.status = std::string(kError);
  emit_status_record(context, status);
}

void record_update_failure(const UpdateContext& context, std::uint64_t generation, const std::string& message,
                           bool keep_download) {
  (void)context.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (slot.generation == generation) record_update_failure_locked(context, slot, message, keep_download);
  });
}

void reset_update_state(const UpdateContext& context) {
  (void)context.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    // Raised even when no handle is filed, since a task running detached must stop writing as
    // well.
    slot.generation += 1;
    if (slot.task) {
      slot.task->abort();
      slot.task.reset();
    }
    slot.pending_install.reset();
    slot.status = std::string(kIdle);
  });
}

CommandResult desktop_update_status(const UpdateContext& context) {
  // Only the copy is made inside the edit; the conversion to JSON works on the snapshot
  // afterwards.
  auto snapshot = context.state.update_slot.with(
      [](state::DesktopUpdateState& slot) { return state::update_status_snapshot(slot); });
  if (!snapshot) return std::unexpected(std::string(kStateUnavailable));
  return state::to_json(*snapshot);
}

}  // namespace zuvi::update
