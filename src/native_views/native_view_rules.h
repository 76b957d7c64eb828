#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/native_view_host.h"

namespace zuvi::native_views {

// The largest rectangle edge (x + width, y + height) a view may reach, in logical pixels.
inline constexpr double kMaxViewExtent = 30000.0;

// Owner texts, byte-wise ASCII rules.
bool is_valid_client(std::string_view client);      // 1-96 of A-Z a-z 0-9 _ -
bool is_valid_app_id(std::string_view app_id);      // 1-128, first A-Z a-z 0-9, then also - . _
bool is_valid_partition(std::string_view partition);  // exactly 32 hexadecimal digits

// A URL a view may show: http(s) with a host and no credentials, or exactly "about:blank".
struct ParsedUrl {
  std::string scheme;  // lower case
  std::string href;    // the normalised text
};
// Errors: "invalid_url" (not an absolute URL), "unsupported_url" (any other scheme or address,
// credentials in an http(s) URL).
std::expected<ParsedUrl, std::string> check_native_view_url(std::string_view text);

// An object {x, y, width, height} of numbers, or an array of exactly four numbers.
std::optional<framework::ViewRect> read_bounds(const nlohmann::json& value);
// Finite; x, y >= 0; width, height >= 1; x + width and y + height <= 30000.
bool bounds_are_valid(const framework::ViewRect& bounds);

// Null or missing: none. Else a string of 1-1024 printable ASCII bytes, not all spaces.
std::expected<std::optional<std::string>, std::string> read_user_agent(const nlohmann::json* value);
// Null or missing: false. Else a boolean.
std::expected<bool, std::string> read_ephemeral_flag(const nlohmann::json* value);

// <root>/app-<app id>-data/<partition>; the rules above keep both parts single folder names.
std::filesystem::path native_view_storage_folder(const std::filesystem::path& root, std::string_view app_id,
                                                 std::string_view partition);

}  // namespace zuvi::native_views
