/*
 * Takes an update from the user's command to the installed version. The install and cancel
 * commands edit the shared update slot under its lock and answer at once, while a spawned task
 * does the blocking work. With a kept download the install task starts directly; without one a
 * download runner is spawned and told to go on to the install. The flow holds the lock for short
 * edits only, so stopping services and running the installer happen outside it, and its later slot
 * edits first compare the generation it was started with.
 */
#include "update/update_install.h"

#include "update/update_download.h"
#include "update/update_messages.h"
#include "update/update_slot.h"

namespace zuvi::update {

namespace {

void call(const std::function<void()>& hook) {
  if (hook) hook();
}

// The installer's outcome; a throwing installer counts as a failed install, so the download is
// kept and the services come back.
framework::Result<void> run_installer(const UpdateContext& context, const state::PendingUpdateInstall& download) {
  // Hooks are optional, so a shell without an installer gets an error result here and takes the
  // same path as a failed install.
  if (!context.hooks.installer) return framework::fail(framework::Error::unavailable("no installer for this platform"));
  try {
    if (!download.package) return framework::fail(framework::Error::internal("the downloaded package is missing"));
    return context.hooks.installer->install(download.update, download.package->path());
  } catch (const std::exception& error) {
    return framework::fail(framework::Error::internal(error.what()));
  }
}

}  // namespace

void restart_failed(const UpdateContextPtr& context, std::uint64_t generation, const std::string& reason) {
  auto& ctx = *context;
  // The new version is installed but this one runs on: it must not stay a silent shell with
  // its tray hidden and its services stopped.
  if (ctx.hooks.set_tray_visible) ctx.hooks.set_tray_visible(true);
  // An unavailable slot yields no value, which counts like a stale generation below: the services
  // are then not restarted.
  const auto current = ctx.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (slot.generation != generation) return false;
    // Nothing is kept for another attempt because the package is already installed, so the slot
    // ends as "error" and not as "readyToInstall".
    record_update_failure_locked(ctx, slot, std::string(kRestartFailed) + reason, false);
    return true;
  });
  if (current.value_or(false)) call(ctx.hooks.restart_local_services);
}

CommandResult desktop_install_update(const UpdateContextPtr& context) {
  if (auto allowed = updates_allowed(*context); !allowed) return std::unexpected(allowed.error());

  std::uint64_t generation = 0;
  bool has_download = false;
  // The busy test, the raised generation and the new status belong to one edit. Of two install
  // commands arriving together, the second finds "installing" or "checking" and is refused.
  const auto accepted = context->state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (is_busy_status(slot.status)) return false;
    slot.task.reset();  // the old task runs on but can no longer write
    generation = ++slot.generation;
    has_download = slot.pending_install.has_value();
    slot.status = std::string(has_download ? kInstalling : kChecking);
    slot.message.reset();
    return true;
  });
  // Two layers of result: no value means the slot could not be edited, a false value means another
  // operation is running.
  if (!accepted) return std::unexpected(std::string(kStateUnavailable));
  if (!*accepted) return std::unexpected(std::string(kOperationBusy));

  // Sent before the task is spawned, so the windows get this first status ahead of the ones the
  // task emits.
  emit_update_status_if_current(*context, generation);
  if (has_download) {
    spawn_update_install_task(context, generation);
  } else {
    spawn_update_download(context, generation, true);
  }
  return nullptr;
}

void install_update_flow(const UpdateContextPtr& context, std::uint64_t generation) {
  auto& ctx = *context;
  std::optional<state::PendingUpdateInstall> download;
  (void)ctx.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    // A replaced task, or one that finds nothing kept, leaves `download` empty and ends before any
    // service is touched.
    if (slot.generation != generation || !slot.pending_install) return;
    download = std::move(slot.pending_install);
    // Moving out of an optional leaves it engaged with a moved-from value, so only the reset makes
    // the slot read as holding no download.
    slot.pending_install.reset();
    slot.status = std::string(kInstalling);
    slot.message = std::string(kInstallingMessage);
    emit_update_status(ctx, slot);
  });
  if (!download) return;

  call(ctx.hooks.stop_local_services);
  call(ctx.hooks.kill_stale_service_processes);
  // Blocking on purpose: once begun, the flow runs to its end even if its task is aborted.
  if (ctx.hooks.wait_for_stopped_services) ctx.hooks.wait_for_stopped_services(ctx.hooks.stop_wait_limit);
  if (ctx.hooks.set_tray_visible) ctx.hooks.set_tray_visible(false);

  const auto installed = run_installer(ctx, *download);
  if (installed) {
    (void)ctx.state.update_slot.with([&](state::DesktopUpdateState& slot) {
      if (slot.generation != generation) return;
      slot.status = std::string(kInstalled);
      slot.message = std::string(kInstalledMessage);
      emit_update_status(ctx, slot);
    });
    if (ctx.hooks.restart_application) {
      // The callback owns a share of the context, so it stays valid after this flow has returned.
      ctx.hooks.restart_application(
          [context, generation](const std::string& reason) { restart_failed(context, generation, reason); });
    }
    return;
  }

  if (ctx.hooks.set_tray_visible) ctx.hooks.set_tray_visible(true);
  const std::string message = std::string(kInstallFailed) + installed.error().message;
  const auto current = ctx.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (slot.generation != generation) return false;
    // The download goes back first: the failure record chooses "readyToInstall" only when the slot
    // already holds one.
    slot.pending_install = std::move(download);
    record_update_failure_locked(ctx, slot, message, true);
    return true;
  });
  // The shell keeps running, so it needs its services back; a stale generation means the
  // application is exiting and they stay down.
  if (current.value_or(false)) call(ctx.hooks.restart_local_services);
}

// The context is taken by value so that the coroutine frame owns a share of it; a reference could
// dangle once the command that spawned the task has returned.
framework::Task<void> update_install_task(UpdateContextPtr context, std::uint64_t generation) {
  install_update_flow(context, generation);
  clear_update_task(*context, generation);
  co_return;
}

CommandResult desktop_cancel_update(const UpdateContext& context) {
  enum class Outcome { Installing, Cancelled, Nothing };
  const auto outcome = context.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (slot.status == kInstalling) return Outcome::Installing;
    // Any other status is answered with null like a successful cancel, and a download kept as
    // "readyToInstall" survives.
    if (slot.status != kChecking && slot.status != kDownloading) return Outcome::Nothing;
    // The raised generation is what silences the old task; whatever it still tries to write after
    // the abort fails the comparison.
    slot.generation += 1;
    if (slot.task) {
      slot.task->abort();
      slot.task.reset();
    }
    slot.pending_install.reset();
    slot.status = std::string(kCancelled);
    slot.version.reset();
    slot.downloaded.reset();
    slot.total.reset();
    slot.message = std::string(kCancelledMessage);
    emit_update_status(context, slot);
    return Outcome::Cancelled;
  });
  if (!outcome) return std::unexpected(std::string(kStateUnavailable));
  if (*outcome == Outcome::Installing) return std::unexpected(std::string(kCannotCancelInstall));
  return nullptr;
}

}  // namespace zuvi::update
