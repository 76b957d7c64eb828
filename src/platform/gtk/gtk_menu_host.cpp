#include "platform/gtk/gtk_menu_host.h"

#include <gtk/gtk.h>

#include <cmath>
#include <utility>

#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_manager.h"

namespace zuvi::platform::gtk {

namespace {

using framework::MenuEntry;

constexpr const char* kEntryIdKey = "zuvi-menu-entry-id";

// One open menu, alive until its report ran.
struct OpenMenu {
  framework::NativeMenuHost::Done done;
  std::optional<std::string> chosen;
  GtkWidget* menu = nullptr;
  bool reporting = false;
};

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryIdKey));
  if (id) static_cast<OpenMenu*>(data)->chosen = id;
}

gboolean report(gpointer data) {
  auto* open = static_cast<OpenMenu*>(data);
  auto done = std::move(open->done);
  auto chosen = std::move(open->chosen);
  GtkWidget* menu = open->menu;
  g_signal_handlers_disconnect_by_data(menu, open);
  delete open;
  done(std::move(chosen));
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  return G_SOURCE_REMOVE;
}

void report_soon(OpenMenu* open) {
  if (open->reporting) return;
  open->reporting = true;
  g_idle_add(&report, open);
}

void on_deactivate(GtkMenuShell*, gpointer data) { report_soon(static_cast<OpenMenu*>(data)); }

// The window went away with the menu open: the caller still gets its answer.
void on_destroy(GtkWidget*, gpointer data) { report_soon(static_cast<OpenMenu*>(data)); }

GtkWidget* build_menu(const std::vector<MenuEntry>& entries, OpenMenu* open) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case MenuEntry::Kind::Separator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuEntry::Kind::Submenu:
        item = gtk_menu_item_new_with_label(entry.text.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(entry.items, open));
        break;
      case MenuEntry::Kind::Check:
        item = gtk_check_menu_item_new_with_label(entry.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        break;
      case MenuEntry::Kind::Action:
        item = gtk_menu_item_new_with_label(entry.text.c_str());
        break;
    }
    if (entry.kind == MenuEntry::Kind::Action || entry.kind == MenuEntry::Kind::Check) {
      g_object_set_data_full(G_OBJECT(item), kEntryIdKey, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(&on_activate), open);
    }
    if (entry.kind != MenuEntry::Kind::Separator) gtk_widget_set_sensitive(item, entry.enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

// GTK opens a popup menu on the pointer grab it takes for the input event that asked for it, and
// ignores a release that comes soon after that event (the end of the click that opened the
// menu). A page's menu opens after a round trip through the page's script, long after GTK
// dispatched that click, so there is no current event: the page's last press stands in for it,
// or before any press one of the seat's pointer on the window. Without an event GTK warns and
// has to guess the device.
GdkEvent* trigger_event(const GtkWindowImpl& window, GdkWindow* surface, int x, int y) {
  if (GdkEvent* current = gtk_get_current_event()) {
    if (gdk_event_get_device(current)) return current;
    gdk_event_free(current);
  }
  if (const GdkEvent* press = window.last_press()) return gdk_event_copy(press);
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(surface));
  press->button.send_event = TRUE;
  press->button.time = GDK_CURRENT_TIME;
  press->button.button = GDK_BUTTON_SECONDARY;
  press->button.x = x;
  press->button.y = y;
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(surface, &origin_x, &origin_y);
  press->button.x_root = origin_x + x;
  press->button.y_root = origin_y + y;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) gdk_event_set_device(press, pointer);
  return press;
}

}  // namespace

void GtkMenuHost::popup(const std::string& window_label, framework::LogicalPosition at,
                        std::vector<MenuEntry> items, Done done) {
  const auto window = windows_.gtk_window(window_label);
  GtkWidget* toplevel = window ? GTK_WIDGET(window->gtk_window()) : nullptr;
  GdkWindow* surface = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
  if (!surface) {
    done(framework::fail(framework::Error::not_found("window not found: " + window_label)));
    return;
  }
  // The page is the window's content: its corner is where the page's (0, 0) is.
  GtkWidget* page = gtk_bin_get_child(GTK_BIN(toplevel));
  int x = static_cast<int>(std::lround(at.x));
  int y = static_cast<int>(std::lround(at.y));
  if (page) gtk_widget_translate_coordinates(page, toplevel, x, y, &x, &y);

  auto* open = new OpenMenu{std::move(done)};
  open->menu = build_menu(items, open);
  g_object_ref_sink(open->menu);
  gtk_menu_attach_to_widget(GTK_MENU(open->menu), toplevel, nullptr);
  g_signal_connect(open->menu, "deactivate", G_CALLBACK(&on_deactivate), open);
  g_signal_connect(open->menu, "destroy", G_CALLBACK(&on_destroy), open);
  gtk_widget_show_all(open->menu);
  const GdkRectangle point{x, y, 1, 1};
  GdkEvent* trigger = trigger_event(*window, surface, x, y);
  gtk_menu_popup_at_rect(GTK_MENU(open->menu), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // Without a pointer grab (another client holds one) GTK does not show the menu and never
  // deactivates it: report at once.
  if (!gtk_widget_get_visible(open->menu)) report_soon(open);
}

}  // namespace zuvi::platform::gtk
