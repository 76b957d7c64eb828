/*
 * Sends desktop notifications over the session bus and reports to each caller what became of them.
 * A call to show starts an asynchronous Notify; its reply brings the server's id, under which the
 * caller's handler is stored, and later signals look the handler up by that id. The tables live in
 * a shared State: replies hold it weakly because they can arrive after the notifier is gone, while
 * the signal subscription uses a plain pointer and is removed in the destructor.
 */
#include "platform/gtk/dbus_notifier.h"

#include <cstdio>

#include "framework/xml_text.h"
#include "platform/gtk/glib_handles.h"

namespace zuvi::platform::gtk {

namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
}  // namespace

struct DbusNotifier::State {
  std::string app_name;
  std::string desktop_entry;
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  // Server id -> handler, until the first outcome.
  std::map<guint32, framework::NotificationOutcomeHandler> pending;
  // Tag -> the server id of the newest notification with that tag.
  std::map<std::string, guint32> tags;

  // Takes the handler out of the table before calling it, so it runs at most once and may itself
  // change the table. An unknown id is ignored, which covers other programs' notifications and
  // outcomes after the first.
  void settle(guint32 id, framework::NotificationOutcome outcome) {
    auto it = pending.find(id);
    if (it == pending.end()) return;
    auto handler = std::move(it->second);
    pending.erase(it);
    if (handler) handler(outcome);
  }
};

namespace {
// What one Notify call carries back to its reply.
struct NotifyCall {
  // Typed as void because State is private to DbusNotifier and cannot be named here.
  std::weak_ptr<void> state;
  framework::NotificationOutcomeHandler handler;
  std::string tag;
};
}  // namespace

DbusNotifier::DbusNotifier(std::string app_name, std::string desktop_entry) : state_(std::make_shared<State>()) {
  state_->app_name = std::move(app_name);
  state_->desktop_entry = std::move(desktop_entry);
  GErrorPtr error;
  state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  // Without a bus the object stays usable: show answers with an error and the destructor has
  // nothing to release.
  if (!state_->bus) {
    std::fprintf(stderr, "[zuvi-desktop] no session bus for notifications: %s\n", error.message().c_str());
    return;
  }
  // No member name is given, so every signal of this interface arrives and on_signal sorts them by
  // name.
  state_->subscription = g_dbus_connection_signal_subscribe(state_->bus, kName, kName, nullptr, kPath, nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotifier::on_signal,
                                                            state_.get(), nullptr);
}

DbusNotifier::~DbusNotifier() {
  if (state_->bus) {
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
    g_object_unref(state_->bus);
  }
}

// Success means only that the call was sent; a failed delivery reaches the handler later as
// Failed. When there is no bus the error is returned and the handler is not called.
framework::Result<void> DbusNotifier::show(const framework::Notification& notification,
                                           framework::NotificationOutcomeHandler on_outcome) {
  if (!state_->bus) return framework::fail(framework::Error::unavailable("no session bus for notifications"));
  std::string body = notification.body;
  if (notification.subtitle && !notification.subtitle->empty()) {
    body = body.empty() ? *notification.subtitle : *notification.subtitle + "\n" + body;
  }
  const std::string tag = notification.tag.value_or("");
  // Zero asks the server for a new notification; another value names the one to replace.
  guint32 replaces = 0;
  if (!tag.empty()) {
    if (auto it = state_->tags.find(tag); it != state_->tags.end()) replaces = it->second;
  }

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions go in pairs of key and label. The key "default" stands for a click on the notification
  // itself.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "打开");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(state_->desktop_entry.c_str()));
  // The summary is plain text to every server; only the body may be read as markup.
  const auto escaped_body = framework::escape_xml_text(body);
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", state_->app_name.c_str(), replaces, "", notification.title.c_str(),
                                       escaped_body.c_str(), &actions, &hints, -1);

  // Owned by the pending call until on_notify_reply takes it back and frees it.
  auto* call = new NotifyCall{std::weak_ptr<void>(state_), std::move(on_outcome), tag};
  g_dbus_connection_call(state_->bus, kName, kPath, kName, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &DbusNotifier::on_notify_reply, call);
  return {};
}

void DbusNotifier::on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  GErrorPtr error;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
  // Holding the state for the rest of the function keeps it valid even if a handler destroys the
  // notifier.
  auto alive = call->state.lock();
  if (!reply) {
    std::fprintf(stderr, "[zuvi-desktop] 系统通知投递失败: %s\n", error.message().c_str());
    if (alive && call->handler) call->handler(framework::NotificationOutcome::Failed);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  if (!alive) return;
  auto* state = static_cast<State*>(alive.get());
  // The server reused the id for a replacement: the old notification is gone.
  state->settle(id, framework::NotificationOutcome::Dismissed);
  state->pending[id] = std::move(call->handler);
  if (!call->tag.empty()) state->tags[call->tag] = id;
}

void DbusNotifier::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                             GVariant* parameters, gpointer data) {
  auto* state = static_cast<State*>(data);
  const std::string name = signal;
  // The type is checked first because g_variant_get needs a value that matches its format string.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    // The action key is not looked at. The close signal that may follow a click finds no handler
    // left, so the outcome stays Activated.
    state->settle(id, framework::NotificationOutcome::Activated);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    state->settle(id, framework::NotificationOutcome::Dismissed);
  }
}

}  // namespace zuvi::platform::gtk
