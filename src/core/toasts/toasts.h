#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/command_table.h"
#include "framework/application.h"
#include "framework/xml_text.h"

namespace zuvi::core {

using framework::escape_xml_text;

// The toast document: title always, subtitle and body only when not empty, each escaped.
std::string toast_xml(const std::string& title, const std::optional<std::string>& subtitle, const std::string& body);

// The toast identity: "Zuvi.Dev" for an executable inside a "target/debug" or "target/release"
// folder (a development build), else the bundle identifier.
std::string toast_app_id(std::string_view executable_folder, std::string_view bundle_identifier = "com.tovu.desktop");

// Builds the toast and hands it to the notifier; answers once it is handed over. The first
// outcome arrives later on the main thread: a click on a toast with a session id sends
// "notification-click" {sessionId}; a click on any other toast brings the main window forward.
// Delivery failures are only logged.
std::expected<void, std::string> show_desktop_toast(framework::Application& app, const std::string& title,
                                                   const std::optional<std::string>& subtitle,
                                                   const std::string& body,
                                                   const std::optional<std::string>& session_id,
                                                   const std::optional<std::string>& tag);

// What a click on a toast does (main thread).
void on_toast_activated(framework::Application& app, const std::optional<std::string>& session_id);

// desktop_notify ("state" is accepted and ignored).
void register_toast_commands(CommandTable& table);

}  // namespace zuvi::core
