#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <memory>

#include "core/commands/command_table.h"
#include "native_views/native_views.h"

namespace zuvi::native_views {

inline constexpr std::chrono::milliseconds kNativeViewReplyTimeout{30'000};

// Writes "x" and "y" of `data.bounds` of "create" and "layout" as floating-point numbers
// shifted by the page's origin in its window (which is 0, 0 here), so 10 becomes 10.0. Data
// of any other shape is left for the operation to judge.
nlohmann::json place_bounds_in_window(const std::string& operation, nlohmann::json data);

// `desktop_native_view`: checks the owner, answers "viewport-origin" itself and runs every
// other operation on the main thread, waiting at most `reply_timeout` on the blocking pool
// ("native_view_timeout"; a late answer is dropped, its effect stays).
void register_native_view_command(core::CommandTable& table, std::shared_ptr<NativeViews> views,
                                  std::chrono::milliseconds reply_timeout = kNativeViewReplyTimeout);

// Start-up wiring: native views over `host` with `desktop_native_view` registered on `table`.
// Answers what the shell core's page-load and window-destroyed hooks call with a label
// (`SubsystemHooks::invalidate_owner_views`).
std::function<void(const std::string& owner_label)> install_native_views(
    core::CommandTable& table, framework::Application& app, std::shared_ptr<framework::NativeViewHost> host);

}  // namespace zuvi::native_views
