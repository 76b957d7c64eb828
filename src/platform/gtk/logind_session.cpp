/*
 * Subscribes to logind's shutdown signal on the system bus and mirrors its boolean into an atomic
 * flag that can be read from other threads.
 */
#include "platform/gtk/logind_session.h"

namespace zuvi::platform::gtk {

LogindSession::LogindSession() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!bus_) return;
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForShutdown",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &LogindSession::on_signal, this, nullptr);
}

LogindSession::~LogindSession() {
  if (!bus_) return;
  // The connection is shared within the process and can outlive this object, so dropping our
  // reference alone would leave a callback with a dangling self.
  g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

void LogindSession::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer self) {
  // g_variant_get needs a matching format, so a signal of another shape leaves the flag as it was.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean starting = FALSE;
  g_variant_get(parameters, "(b)", &starting);
  // false means a shutdown was cancelled.
  static_cast<LogindSession*>(self)->shutting_down_.store(starting);
}

}  // namespace zuvi::platform::gtk
