#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "framework/notifier.h"

namespace zuvi::platform::gtk {

// Notifications through org.freedesktop.Notifications on the session bus. Nothing blocks:
// Notify is an asynchronous call, clicks and closes arrive as signals on the main loop, and
// each notification's handler is kept only until its first outcome.
class DbusNotifier final : public framework::Notifier {
public:
  // `desktop_entry` names our .desktop file (without the suffix) so the server shows our
  // name and icon. A missing session bus makes every `show` fail with Unavailable.
  DbusNotifier(std::string app_name, std::string desktop_entry);
  ~DbusNotifier() override;

  framework::Result<void> show(const framework::Notification& notification,
                               framework::NotificationOutcomeHandler on_outcome) override;

private:
  struct State;
  static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data);
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer data);

  std::shared_ptr<State> state_;
};

}  // namespace zuvi::platform::gtk
