#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/command_table.h"
#include "framework/application.h"
#include "framework/guarded.h"

namespace zuvi::core {

// The newest sign-in callback: the whole link as received and its decoded "state" parameter.
struct PendingAuthDeepLink {
  std::string url;
  std::optional<std::string> state;
  bool operator==(const PendingAuthDeepLink&) const = default;
};
nlohmann::ordered_json to_json(const PendingAuthDeepLink& link);

// The two pending slots: the newest link of each kind that no page has taken yet. One per
// application (registered in its StateRegistry); taking a value empties the slot.
struct PendingDeepLinks {
  framework::Guarded<std::optional<std::string>> deep_link;
  framework::Guarded<std::optional<PendingAuthDeepLink>> auth_callback;
};

inline constexpr const char* kQuitSwitch = "--zuvi-desktop-quit";

// Form decoding of one query component: "+" is a space, "%XX" a byte; malformed escapes are
// copied; the bytes are then read as UTF-8 with invalid sequences as U+FFFD.
std::string decode_query_component(std::string_view text);

// The decoded value of the first query parameter whose decoded key is exactly "state".
std::optional<std::string> auth_callback_state(std::string_view link);

// What a link of this application's schemes means: a sign-in callback (stored, main window
// shown, "zuvi://desktop-auth-callback" sent), any other zuvi:// or tovu:// link (stored, main
// window shown, "zuvi://desktop-deep-link" sent), or nothing. Main thread.
void handle_deep_link(framework::Application& app, PendingDeepLinks& pending, const std::string& link);

// The deep-link event's payload: a JSON array of URL strings; anything else is dropped.
void on_deep_link_event(framework::Application& app, PendingDeepLinks& pending, const std::string& payload);

// A second launch forwarded its arguments (the executable first): exit on "--zuvi-desktop-quit",
// otherwise show every window and handle each link of an own scheme exactly once. Main thread.
void on_second_instance(framework::Application& app, PendingDeepLinks& pending,
                        const std::vector<std::string>& args);

// get_pending_deep_link and get_pending_auth_deep_link. The slots come from the StateRegistry.
void register_deep_link_commands(CommandTable& table);

}  // namespace zuvi::core
