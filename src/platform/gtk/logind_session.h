#pragma once

#include <gio/gio.h>

#include <atomic>

#include "framework/system_services.h"

namespace zuvi::platform::gtk {

// The shutting-down flag from logind's PrepareForShutdown signal on the system bus. Without a
// system bus (containers, some test machines) the flag simply stays false.
class LogindSession final : public framework::SystemSession {
public:
  LogindSession();
  ~LogindSession() override;
  bool shutting_down() const override { return shutting_down_.load(); }

private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer self);

  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::atomic<bool> shutting_down_{false};
};

}  // namespace zuvi::platform::gtk
