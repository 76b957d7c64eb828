/*
 * Runs an update download from the frontend's command to a verified package waiting in the update
 * slot. The command claims the slot under a new generation number and spawns a task, which checks
 * the feed, streams the package to a file while hashing it, verifies it and stores it as the
 * pending install. The slot is shared with other commands, so the task compares its generation
 * before each write; once the number has moved on, it no longer changes the slot. Failures are
 * recorded in the slot with a prefix naming the stage.
 */
#include "update/update_download.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "framework/durable_file.h"
#include "framework/process/unique_fd.h"

#include "update/http_stream.h"
#include "update/update_install.h"
#include "update/update_messages.h"
#include "update/update_slot.h"
#include "update/updater.h"

namespace zuvi::update {

namespace {

std::string with_prefix(std::string_view prefix, std::string_view text) { return fmt::format("{}{}", prefix, text); }

framework::Result<Updater> build_updater(const UpdateContext& context) {
  if (!context.hooks.updater) return framework::fail(framework::Error::unavailable("the updater is not configured"));
  return Updater::create(*context.hooks.updater);
}

// A new, exclusively created download file in `folder`; its path is removed with the guard
// unless the download completes.
struct DownloadFile {
  framework::UniqueFd fd;
  std::filesystem::path path;
  bool keep = false;
  ~DownloadFile() {
    // An empty path means that no file was ever created. `keep` starts out false, so error
    // returns, exceptions and a destroyed coroutine all remove the partial file.
    if (keep || path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

framework::Result<void> open_download_file(DownloadFile& file, std::filesystem::path folder) {
  std::error_code error;
  if (folder.empty()) folder = std::filesystem::temp_directory_path(error);
  if (folder.empty()) folder = "/tmp";
  // The error is not looked at here: if the folder is unusable, mkostemps fails next and reports
  // why.
  std::filesystem::create_directories(folder, error);
  std::string pattern = (folder / "zuvi-update-XXXXXX.part").string();
  // 5 is the length of the ".part" suffix, which must follow the six X's directly. The call
  // overwrites the X's in place, so `pattern` holds the real name afterwards. O_CLOEXEC keeps the
  // descriptor out of programs the shell starts.
  const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
  if (fd < 0) {
    return framework::fail(framework::Error::io(
        fmt::format("could not create the download file in {}: {}", folder.string(), std::strerror(errno))));
  }
  file.fd.reset(fd);
  file.path = pattern;
  return {};
}

// A legacy signature signs the whole package: it is read back through a read-only mapping, which
// the system pages from the file instead of the shell's own memory.
framework::Result<void> finish_legacy(MinisignVerifier& verifier, const DownloadFile& file, std::uint64_t size) {
  // mmap refuses a length of zero, so an empty package is checked as an empty message.
  if (size == 0) return verifier.finish({});
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd.get(), 0);
  if (mapped == MAP_FAILED) {
    return framework::fail(framework::Error::io(fmt::format("could not read the package back: {}", std::strerror(errno))));
  }
  // The span points into the mapping, so the check has to finish before munmap.
  auto verified = verifier.finish({static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(size)});
  ::munmap(mapped, size);
  return verified;
}

// Receives the package into a file, checking its signature as the chunks arrive, with one
// status event per chunk while the generation is current. The package is bounded so a hostile
// or broken server cannot fill the disk; it is never held in memory.
framework::Task<framework::Result<std::shared_ptr<const state::PackageFile>>> receive_package(
    UpdateContext& context, const Updater& updater, const state::UpdateRelease& release, std::uint64_t generation) {
  using framework::Error;
  using framework::fail;
  // Done before the request, so a malformed signature or a wrong key id fails without downloading
  // anything.
  auto verifier = updater.start_verification(release);
  if (!verifier) co_return fail(verifier.error());
  const auto limit = updater.config().max_package_bytes;
  auto stream = HttpStream::start(context.runtime, release.download_url, updater.download_settings());
  const auto head = co_await stream->head();
  if (!head) co_return fail(head.error());
  if (head->status < 200 || head->status > 299) {
    co_return fail(Error::io(fmt::format("`Download request failed with status: {} {}`", head->status,
                                         status_reason(head->status))));
  }
  const auto announced = head->content_length;
  const auto too_large = [limit](std::uint64_t size) {
    return Error::invalid(fmt::format("the update package ({} bytes) exceeds the limit of {} bytes", size, limit));
  };
  // Refuses an oversized package before a file is created. The length is optional and only the
  // server's claim, so the loop below counts the real bytes as well.
  if (announced && *announced > limit) co_return fail(too_large(*announced));

  DownloadFile file;
  if (auto opened = open_download_file(file, updater.config().download_dir); !opened) co_return fail(opened.error());
  std::uint64_t received = 0;
  while (true) {
    auto chunk = co_await stream->next_chunk();
    if (!chunk) co_return fail(chunk.error());
    if (!*chunk) break;
    received += (*chunk)->size();
    // Tested before the write, so the file never grows past the limit. With a limit of 100 and
    // chunks of 60 and 50, the second makes 110 and fails with 60 bytes on disk, which the guard
    // then removes.
    if (received > limit) co_return fail(too_large(received));
    if (auto wrote = framework::write_all(file.fd.get(), **chunk); !wrote) {
      co_return fail(Error::io(fmt::format("could not write the update package: {}", std::strerror(wrote.error()))));
    }
    verifier->update({reinterpret_cast<const std::uint8_t*>((*chunk)->data()), (*chunk)->size()});
    (void)context.state.update_slot.with([&](state::DesktopUpdateState& slot) {
      // A superseded download skips the progress report, but this does not stop the transfer
      // itself.
      if (slot.generation != generation) return;
      slot.downloaded = received;
      slot.total = announced;
      emit_update_status(context, slot);
    });
  }
  auto verified = verifier->prehashed() ? verifier->finish() : finish_legacy(*verifier, file, received);
  if (!verified) co_return fail(verified.error());
  // The version came from the feed, while the trusted comment is covered by the signature; the
  // package is accepted only if the two pass this check together.
  if (auto bound = check_signed_version(verifier->trusted_comment(), release.version); !bound) {
    co_return fail(bound.error());
  }
  // Set only after all checks have passed; each earlier exit leaves the removal to the guard.
  file.keep = true;
  co_return std::make_shared<const state::PackageFile>(file.path, received);
}

}  // namespace

std::expected<void, std::string> updates_allowed(const UpdateContext& context) {
  // Without a profile hook updates are allowed; a hook that fails blocks them with its own error
  // text.
  if (!context.hooks.development_profile) return {};
  const auto development = context.hooks.development_profile();
  if (!development) return std::unexpected(development.error());
  if (*development) return std::unexpected(std::string(kDisabledInDevelopment));
  return {};
}

CommandResult desktop_download_update(const UpdateContextPtr& context, std::optional<std::string> version) {
  if (auto allowed = updates_allowed(*context); !allowed) return std::unexpected(allowed.error());

  enum class Outcome { Busy, Reemitted, Started };
  std::uint64_t generation = 0;
  // The test and the claim happen in one slot access, so two download commands cannot both find it
  // free and start.
  const auto outcome = context->state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (is_busy_status(slot.status)) return Outcome::Busy;
    // A package already waiting is announced again instead of fetched twice. With 1.4.0 pending, a
    // request for "1.4.0" or for no version ends here, while "1.5.0" discards it and starts over.
    if (slot.pending_install && (!version || *version == slot.pending_install->version)) {
      emit_update_status(*context, slot);
      return Outcome::Reemitted;
    }
    slot.task.reset();  // the old task runs on but can no longer write
    // Older tasks hold the previous number, so their later slot writes fail the generation
    // comparison.
    generation = ++slot.generation;
    slot.pending_install.reset();
    slot.status = std::string(kChecking);
    slot.version = version;
    slot.downloaded.reset();
    slot.total.reset();
    slot.message.reset();
    return Outcome::Started;
  });
  if (!outcome) return std::unexpected(std::string(kStateUnavailable));
  if (*outcome == Outcome::Busy) return std::unexpected(std::string(kDownloadBusy));
  if (*outcome == Outcome::Started) {
    // Sent before the task is spawned, so the "checking" status goes out ahead of anything the
    // task reports.
    emit_update_status_if_current(*context, generation);
    spawn_update_download(context, generation, false);
  }
  return nullptr;
}

namespace {

framework::Task<void> download_steps(UpdateContextPtr context, std::uint64_t generation, bool install_after_download) {
  auto& ctx = *context;
  const auto finish = [&] { clear_update_task(ctx, generation); };

  auto updater = build_updater(ctx);
  if (!updater) {
    record_update_failure(ctx, generation, with_prefix(kUpdaterInitFailed, updater.error().message), false);
    co_return finish();
  }
  auto found = co_await updater->check(ctx.runtime);
  if (!found) {
    record_update_failure(ctx, generation, with_prefix(kCheckFailed, found.error().message), false);
    co_return finish();
  }
  // Having no newer release is recorded as a failure too, since a download was asked for and there
  // is nothing to fetch.
  if (!*found) {
    record_update_failure(ctx, generation, std::string(kUpToDate), false);
    co_return finish();
  }
  const auto release = std::move(**found);

  // Three outcomes: true when the slot was updated, false when a newer generation took over, and
  // an error when the slot could not be accessed.
  const auto still_current = ctx.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (slot.generation != generation) return false;
    slot.status = std::string(kDownloading);
    slot.version = release.version;
    slot.downloaded = 0;
    return true;
  });
  // A poisoned slot reports nothing but the download still goes on.
  if (still_current.has_value() && !*still_current) co_return finish();
  if (still_current.has_value()) emit_update_status_if_current(ctx, generation);

  auto package = co_await receive_package(ctx, *updater, release, generation);
  if (!package) {
    record_update_failure(ctx, generation, with_prefix(kDownloadFailed, package.error().message), false);
    co_return finish();
  }

  const auto kept = ctx.state.update_slot.with([&](state::DesktopUpdateState& slot) {
    if (slot.generation != generation) return false;
    // The size is read before the next line moves the package away.
    slot.downloaded = (*package)->size();
    slot.pending_install = state::PendingUpdateInstall{release, std::move(*package), release.version};
    slot.status = std::string(kReadyToInstall);
    slot.version = release.version;
    slot.message.reset();
    emit_update_status(ctx, slot);
    return true;
  });
  // Installs only if this generation really stored the package; an inaccessible slot counts as no.
  // The call comes after the slot access has ended.
  if (kept.value_or(false) && install_after_download) install_update_flow(context, generation);
  finish();
}

}  // namespace

framework::Task<void> run_update_download(UpdateContextPtr context, std::uint64_t generation,
                                          bool install_after_download) {
  // An unexpected failure (memory, I/O) must not leave the slot busy for good, which would
  // refuse every later download and install.
  std::string failure;
  try {
    co_await download_steps(context, generation, install_after_download);
    co_return;
  } catch (const asio::system_error& error) {
    if (error.code() == asio::error::operation_aborted) throw;  // cancelled or reset: report nothing
    failure = error.what();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Reached only after a caught failure, since success returns inside the try and a cancellation
  // is rethrown. Both calls carry the generation of this run.
  record_update_failure(*context, generation, with_prefix(kDownloadFailed, failure), false);
  clear_update_task(*context, generation);
}

}  // namespace zuvi::update
