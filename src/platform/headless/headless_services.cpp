/*
 * Stands in for the desktop services by keeping what it is given in public fields that a test can
 * read. Operations that can be made to fail first consume a one-shot failure text and return
 * before they change anything, so a failed call leaves no other trace. Tray icons and
 * notifications also keep their callbacks, which the test triggers later to play the user's part.
 */
#include "platform/headless/headless_services.h"

#include <utility>

namespace zuvi::platform::headless {

using framework::Error;
using framework::Result;

namespace {
// Consumes a one-shot failure switch.
std::optional<Error> take_failure(std::string& fail_next) {
  // An empty text means "no failure", so a failure cannot be armed without a message.
  if (fail_next.empty()) return std::nullopt;
  // The exchange empties the switch while taking its text, so the call after this one goes through
  // again.
  auto error = Error::io(std::exchange(fail_next, {}));
  return error;
}
}  // namespace

HeadlessTrayIcon::HeadlessTrayIcon(framework::TrayOptions options, framework::TrayMenuHandler on_menu,
                                   framework::TrayIconHandler on_icon)
    : options(std::move(options)), on_menu_(std::move(on_menu)), on_icon_(std::move(on_icon)) {}

Result<void> HeadlessTrayIcon::set_visible(bool value) {
  if (auto error = take_failure(fail_next_visibility)) return framework::fail(*error);
  visible = value;
  return {};
}

Result<void> HeadlessTrayIcon::set_tooltip(const std::string& tooltip) {
  options.tooltip = tooltip;
  return {};
}

Result<std::shared_ptr<framework::TrayIcon>> HeadlessTrayManager::create(const framework::TrayOptions& options,
                                                                        framework::TrayMenuHandler on_menu,
                                                                        framework::TrayIconHandler on_icon) {
  // The armed failure comes before validation, so it is used up even by a call whose options would
  // have been rejected.
  if (auto error = take_failure(fail_next_create)) return framework::fail(*error);
  if (icons_.contains(options.id)) return framework::fail(Error::invalid("tray icon " + options.id + " already exists"));
  const auto& icon = options.icon;
  // The signs are checked before the casts, as a negative int would turn into a huge size. A 16 by
  // 16 icon needs exactly 16 * 16 * 4 = 1024 bytes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pixels.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    return framework::fail(Error::invalid("tray icon image is not width * height * 4 bytes of RGBA"));
  }
  auto created = std::make_shared<HeadlessTrayIcon>(options, std::move(on_menu), std::move(on_icon));
  // The map and the caller share the icon, so changes made through either pointer show up in both.
  icons_.emplace(options.id, created);
  return created;
}

std::shared_ptr<framework::TrayIcon> HeadlessTrayManager::get(std::string_view id) const { return icon(id); }

std::shared_ptr<HeadlessTrayIcon> HeadlessTrayManager::icon(std::string_view id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

void HeadlessTrayManager::remove(std::string_view id) {
  // Drops only the manager's reference: an icon still held elsewhere lives on, and its id is free
  // for a new create.
  if (auto it = icons_.find(id); it != icons_.end()) icons_.erase(it);
}

Result<void> HeadlessNotifier::show(const framework::Notification& notification,
                                    framework::NotificationOutcomeHandler on_outcome) {
  if (auto error = take_failure(fail_next)) return framework::fail(*error);
  shown.push_back(Shown{notification, std::move(on_outcome), false});
  return {};
}

void HeadlessNotifier::settle(std::size_t index, framework::NotificationOutcome outcome) {
  if (index >= shown.size() || shown[index].settled) return;
  // Marked before the callback runs, so a callback that settles the same index again does nothing.
  shown[index].settled = true;
  if (shown[index].on_outcome) shown[index].on_outcome(outcome);
}

Result<void> HeadlessClipboard::write_text(const std::string& value) {
  if (auto error = take_failure(fail_next)) return framework::fail(*error);
  text = value;
  // Text and files replace each other, as on a clipboard with a single content; a later read_files
  // succeeds with an empty list.
  files.clear();
  return {};
}

Result<std::string> HeadlessClipboard::read_text() {
  if (auto error = take_failure(fail_next)) return framework::fail(*error);
  return text;
}

Result<void> HeadlessClipboard::write_files(const std::vector<std::string>& paths) {
  if (auto error = take_failure(fail_next)) return framework::fail(*error);
  files = paths;
  text.clear();
  return {};
}

Result<std::vector<std::string>> HeadlessClipboard::read_files() {
  // The same switch serves reads and writes, so whichever clipboard call comes next takes the
  // failure.
  if (auto error = take_failure(fail_next)) return framework::fail(*error);
  return files;
}

Result<void> HeadlessLauncher::open_uri(const std::string& uri) {
  if (auto error = take_failure(fail_next)) return framework::fail(*error);
  opened.push_back(uri);
  return {};
}

}  // namespace zuvi::platform::headless
