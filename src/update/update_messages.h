/*
 * Holds the texts, status words and event name that the update operations store in the slot,
 * return as command errors or send to the windows, together with the test for a running operation.
 * Status words are kept in the slot as text and compared with these constants later, so code that
 * sets or tests a status has to use them.
 */
#pragma once

#include <string_view>

namespace zuvi::update {

// User-facing texts of the update commands, exactly as the frontend shows them.
inline constexpr std::string_view kStateUnavailable = "更新状态不可用，请稍后重试。";
inline constexpr std::string_view kDisabledInDevelopment = "开发环境不启用桌面端更新。";
inline constexpr std::string_view kDownloadBusy = "更新下载正在进行中。";
inline constexpr std::string_view kOperationBusy = "更新操作正在进行中。";
inline constexpr std::string_view kCannotCancelInstall = "更新正在安装，无法取消。";
inline constexpr std::string_view kCancelledMessage = "已取消更新下载。";
inline constexpr std::string_view kUpToDate = "当前已是最新版本。";
inline constexpr std::string_view kInstallingMessage = "下载完成，正在安装更新。";
inline constexpr std::string_view kInstalledMessage = "更新已安装，Zuvi 将自动重启。";
// Prefixes followed by the underlying error text.
inline constexpr std::string_view kUpdaterInitFailed = "初始化更新器失败: ";
inline constexpr std::string_view kCheckFailed = "检查更新失败: ";
inline constexpr std::string_view kDownloadFailed = "下载更新失败: ";
inline constexpr std::string_view kInstallFailed = "安装更新失败: ";
inline constexpr std::string_view kRestartFailed = "更新已安装，但 Zuvi 未能自动重启，请手动重新打开: ";

// The event that carries every status change to all windows.
inline constexpr std::string_view kUpdateEvent = "zuvi://desktop-update";

// Status values.
inline constexpr std::string_view kIdle = "idle";
inline constexpr std::string_view kChecking = "checking";
inline constexpr std::string_view kDownloading = "downloading";
inline constexpr std::string_view kReadyToInstall = "readyToInstall";
inline constexpr std::string_view kInstalling = "installing";
inline constexpr std::string_view kInstalled = "installed";
// After a failure that keeps the download only the event says this; the slot itself says
// "readyToInstall".
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kCancelled = "cancelled";

// Decides whether a new operation is refused. "error" and "readyToInstall" count as free, so an
// install can be tried again after a failure.
inline bool is_busy_status(std::string_view status) {
  return status == kChecking || status == kDownloading || status == kInstalling;
}

}  // namespace zuvi::update
