#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zuvi::platform::gtk {

// The name of the cookie database inside a persistent storage folder.
inline constexpr const char* kCookieDatabase = "cookies.sqlite";

// Makes `folder` ready to be a web data manager's base folder. A folder that cannot serve (a
// file in its place, a cookie database that is no SQLite file) is moved aside to a sibling
// "<name>.corrupt-<time>" with a log line on standard error and a fresh one is made: the user's
// data is never deleted. Answers false (logged) when no usable folder could be made.
bool prepare_storage_folder(const std::filesystem::path& folder);

// Why `folder` cannot serve as a storage folder, or nothing when it can (or does not exist yet).
std::optional<std::string> storage_folder_fault(const std::filesystem::path& folder);

}  // namespace zuvi::platform::gtk
