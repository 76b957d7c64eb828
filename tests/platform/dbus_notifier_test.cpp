#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/dbus_notifier.h"
#include "tests/platform/gtk_test_support.h"

namespace zuvi::test {
namespace {

using framework::Notification;
using framework::NotificationOutcome;
using platform::gtk::DbusNotifier;

const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>)";

// A notification server on its own connection to the test's session bus: it records each
// Notify and can click or close what it shows.
class FakeNotificationServer {
public:
  struct Call {
    std::string app_name;
    guint32 replaces_id = 0;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::string desktop_entry;
  };

  FakeNotificationServer() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    connection_ = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    node_ = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeNotificationServer::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
                                          [](GDBusConnection*, const gchar*, gpointer self) {
                                            static_cast<FakeNotificationServer*>(self)->owned_ = true;
                                          },
                                          nullptr, this, nullptr);
    pump_until([&] { return owned_; });
  }
  ~FakeNotificationServer() {
    g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(node_);
  }

  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  signal, parameters, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // Waits until the replies the server has sent so far have been handled on this process's
  // session-bus connection (the notifier's): the bus keeps one sender's messages in order, so
  // they are handled once a marker signal sent after them arrives there. The marker closes id 0,
  // which no notification has.
  void wait_until_replies_handled() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    bool marked = false;
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", "NotificationClosed",
        "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer out) {
          guint32 id = 1, reason = 1;
          g_variant_get(parameters, "(uu)", &id, &reason);
          if (id == 0 && reason == 0) *static_cast<bool*>(out) = true;
        },
        &marked, nullptr);
    // The subscription's match rule may reach the bus after a first marker: send until one arrives.
    const bool arrived = pump_until([&] {
      emit("NotificationClosed", g_variant_new("(uu)", 0u, 0u));
      pump_until([&] { return marked; }, std::chrono::milliseconds(100));
      return marked;
    });
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_object_unref(bus);
    ASSERT_TRUE(arrived);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  std::vector<Call> calls;

private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FakeNotificationServer*>(self_ptr);
    Call call;
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 timeout = 0;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &call.replaces_id, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    call.app_name = app;
    call.summary = summary;
    call.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
    g_variant_iter_free(actions);
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktop_entry = entry;
    g_variant_unref(hints);
    // Like real servers: a replacement keeps its id, anything else gets a new one.
    const guint32 id = call.replaces_id ? call.replaces_id : ++self->next_id_;
    self->calls.push_back(call);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  }

  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint owner_ = 0;
  bool owned_ = false;
  guint32 next_id_ = 0;
};

TEST(DbusNotifier, EscapesTheBodyOnlyReusesTheIdOfATagAndReportsTheFirstOutcomeOnly) {
  FakeNotificationServer server;
  DbusNotifier notifier("Zuvi", "zuvi-desktop");
  std::vector<std::pair<int, NotificationOutcome>> outcomes;
  auto record = [&](int which) { return [&, which](NotificationOutcome outcome) { outcomes.emplace_back(which, outcome); }; };

  ASSERT_TRUE(notifier.show(Notification{"A & B <1>", std::nullopt, "a \"b\" & 'c'", "session-1"}, record(1)));
  ASSERT_TRUE(pump_until([&] { return server.calls.size() == 1; }));
  server.wait_until_replies_handled();  // the notifier now knows the tag's id
  ASSERT_TRUE(notifier.show(Notification{"second", "sub", "body", "session-1"}, record(2)));
  ASSERT_TRUE(pump_until([&] { return server.calls.size() == 2; }));

  const auto& first = server.calls[0];
  EXPECT_EQ(first.app_name, "Zuvi");
  EXPECT_EQ(first.replaces_id, 0u);
  EXPECT_EQ(first.summary, "A & B <1>");  // a summary is plain text: escaping would show "&amp;"
  EXPECT_EQ(first.body, "a &quot;b&quot; &amp; &apos;c&apos;");
  EXPECT_EQ(first.actions, (std::vector<std::string>{"default", "打开"}));
  EXPECT_EQ(first.desktop_entry, "zuvi-desktop");
  EXPECT_EQ(server.calls[1].replaces_id, 1u);  // the tag's notification is replaced, not added
  EXPECT_EQ(server.calls[1].body, "sub\nbody");

  // The replaced notification is over; the click on the replacement reaches its handler once.
  ASSERT_TRUE(pump_until([&] { return !outcomes.empty(); }));
  server.emit("ActionInvoked", g_variant_new("(us)", 1u, "default"));
  server.emit("NotificationClosed", g_variant_new("(uu)", 1u, 2u));
  ASSERT_TRUE(pump_until([&] { return outcomes.size() >= 2; }));
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  const std::vector<std::pair<int, NotificationOutcome>> expected{{1, NotificationOutcome::Dismissed},
                                                                  {2, NotificationOutcome::Activated}};
  EXPECT_EQ(outcomes, expected);

  // Without a tag every notification is new; closing it is a dismissal.
  ASSERT_TRUE(notifier.show(Notification{"third", std::nullopt, "", std::nullopt}, record(3)));
  ASSERT_TRUE(pump_until([&] { return server.calls.size() == 3; }));
  EXPECT_EQ(server.calls[2].replaces_id, 0u);
  server.wait_until_replies_handled();
  server.emit("NotificationClosed", g_variant_new("(uu)", 2u, 1u));
  ASSERT_TRUE(pump_until([&] { return outcomes.size() == 3; }));
  EXPECT_EQ(outcomes.back(), std::make_pair(3, NotificationOutcome::Dismissed));
}

TEST(DbusNotifier, NoServerMeansAFailedOutcome) {
  DbusNotifier notifier("Zuvi", "zuvi-desktop");
  std::optional<NotificationOutcome> outcome;
  ASSERT_TRUE(notifier.show(Notification{"t", std::nullopt, "b", std::nullopt},
                            [&](NotificationOutcome o) { outcome = o; }));
  ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, NotificationOutcome::Failed);
}

}  // namespace
}  // namespace zuvi::test
