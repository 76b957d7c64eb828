/*
 * Turns the desktop_notify command into a system notification and handles the click on it. The
 * texts are first rendered as an escaped XML document, which serves here as a check, while the
 * notifier gets the plain texts. A callback later handles the click: it either emits an event with
 * the session id or shows the main window. Only a text that the XML check refuses reaches the
 * caller as an error.
 */
#include "core/toasts/toasts.h"

#include <fmt/format.h>

#include <cstdio>

#include "core/windows/main_window.h"
#include "state/unicode_text.h"

namespace zuvi::core {

namespace {

// Characters an XML 1.0 document cannot hold, even escaped.
bool has_characters_xml_refuses(std::string_view text) {
  if (!state::is_valid_utf8(text)) return true;
  // Read as unsigned char, since UTF-8 bytes above 0x7F could be negative as plain char and would
  // pass for control characters.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  }
  return false;
}

}  // namespace

std::string toast_xml(const std::string& title, const std::optional<std::string>& subtitle, const std::string& body) {
  std::string texts = fmt::format("<text>{}</text>", escape_xml_text(title));
  if (subtitle && !subtitle->empty()) texts += fmt::format("<text>{}</text>", escape_xml_text(*subtitle));
  if (!body.empty()) texts += fmt::format("<text>{}</text>", escape_xml_text(body));
  return fmt::format(
      "<toast scenario=\"reminder\" duration=\"long\"><visual><binding template=\"ToastGeneric\">{}</binding>"
      "</visual><audio src=\"ms-winsoundevent:Notification.Default\"/></toast>",
      texts);
}

std::string toast_app_id(std::string_view executable_folder, std::string_view bundle_identifier) {
  // The match is on the end of the folder, so "/src/app/target/debug" counts and
  // "/src/app/target/debug/deps" does not.
  if (executable_folder.ends_with("target/debug") || executable_folder.ends_with("target/release"))
    return "Zuvi.Dev";
  return std::string(bundle_identifier);
}

void on_toast_activated(framework::Application& app, const std::optional<std::string>& session_id) {
  // An empty session id is treated like a missing one.
  if (session_id && !session_id->empty()) {
    (void)app.events().emit("notification-click", nlohmann::json{{"sessionId", *session_id}});
    return;
  }
  (void)show_main_window(app);
}

std::expected<void, std::string> show_desktop_toast(framework::Application& app, const std::string& title,
                                                   const std::optional<std::string>& subtitle,
                                                   const std::string& body,
                                                   const std::optional<std::string>& session_id,
                                                   const std::optional<std::string>& tag) {
  // The document is built the same way on every platform; a text XML cannot carry is refused
  // here rather than by the notification service later.
  const std::string document = toast_xml(title, subtitle, body);
  if (has_characters_xml_refuses(document))
    return std::unexpected(std::string("通知内容 XML 非法: the text holds characters XML cannot carry"));

  framework::Notification notification;
  notification.title = title;
  if (subtitle && !subtitle->empty()) notification.subtitle = subtitle;
  notification.body = body;
  if (tag && !tag->empty()) notification.tag = tag;

  // The callback can run after this call has returned: it holds its own copy of the session id but
  // only a reference to app, which must still exist when the outcome arrives.
  auto shown = app.notifier().show(notification, [&app, session_id](framework::NotificationOutcome outcome) {
    if (outcome == framework::NotificationOutcome::Activated) on_toast_activated(app, session_id);
  });
  if (!shown) {
    std::fputs(fmt::format("[zuvi-desktop] 系统通知投递失败: {}\n", shown.error().message).c_str(), stderr);
  }
  return {};
}

void register_toast_commands(CommandTable& table) {
  table.set_sync("desktop_notify", [](const CommandCall& call) -> CommandAnswer {
    auto shown = show_desktop_toast(*call.context.app, call.args.text("title"), call.args.optional_text("subtitle"),
                                    call.args.text("body"), call.args.optional_text("sessionId"),
                                    call.args.optional_text("tag"));
    if (!shown) return std::unexpected(std::move(shown.error()));
    // Success answers with JSON null, also when delivery failed and was only logged.
    return nullptr;
  });
}

}  // namespace zuvi::core
