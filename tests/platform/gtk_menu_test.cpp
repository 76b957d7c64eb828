// Pages' native context menus on the real GTK window: the menu groups over the GTK menu host,
// under Xvfb, driven by real pointer and key input (XTest: the X server delivers it as if a
// user had clicked or pressed).
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugins/menu_plugin.h"
#include "platform/gtk/gtk_menu_host.h"
#include "tests/platform/gtk_shell_fixture.h"

// Last: Xlib's macros (None, Bool, True...) would clash with names in the headers above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace zuvi::test {
namespace {

// GTK's warnings of this process. GTK only warns when a popup has no input event to take its
// pointer grab for, and then guesses the device.
std::vector<std::string>& gtk_warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

GLogWriterOutput record_gtk_warnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  std::string domain;
  std::string message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    const auto* value = static_cast<const char*>(fields[i].value);
    if (fields[i].length >= 0 || !value) continue;  // text fields only
    if (key == "GLIB_DOMAIN") domain = value;
    if (key == "MESSAGE") message = value;
  }
  if (domain == "Gtk" && (level & G_LOG_LEVEL_WARNING)) gtk_warnings().push_back(message);
  return g_log_writer_default(level, fields, count, data);
}

// The writer can be set once per process.
void watch_gtk_warnings() {
  static const bool installed = (g_log_set_writer_func(&record_gtk_warnings, nullptr, nullptr), true);
  (void)installed;
  gtk_warnings().clear();
}

// `openMenu(x, y)` builds the menu, pops it up at (x, y) of the page (40, 30 by default) and
// reports the chosen id (or null) once `popup` has answered, then frees the menu. A right click
// on the page opens it at the pointer, as an app's context menu does.
const char* kPage = R"(<!doctype html><body style="margin:0;background:#1b1d24"><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell.core.invoke('test_report', {name, value});
let round = 0;
window.openMenu = async (x = 40, y = 30) => {
  round += 1;
  let chosen = null;
  const unlisten = await shell.event.listen('zuvi://menu-item', (event) => { chosen = event.payload.id; });
  const [rid] = await shell.core.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [
    {id: 'ab', text: 'A&&B'},
    {item: 'Separator'},
    {id: 'more', text: 'More_options', items: [
      {id: 'wrap', text: 'Wrap lines', checked: true},
      {id: 'off', text: 'Unavailable', enabled: false},
    ]},
  ]}});
  await shell.core.invoke('plugin:menu|popup', {rid, kind: 'Menu', at: {x, y}});
  await new Promise((resolve) => setTimeout(resolve, 0));
  unlisten();
  await shell.core.invoke('plugin:resources|close', {rid});
  report('chosen-' + round, chosen);
};
addEventListener('contextmenu', (event) => {
  event.preventDefault();
  openMenu(event.clientX, event.clientY);
});
report('ready', true);
</script></body>)";

class GtkMenus : public ShellFixture {
protected:
  GtkMenus() : ShellFixture({{"/index.html", kPage}}) {}

  void SetUp() override {
    watch_gtk_warnings();
    ShellFixture::SetUp();
    framework::plugins::install_menu_plugins(*router_, backend_->events(),
                                             std::make_shared<platform::gtk::GtkMenuHost>(backend_->gtk_windows()));
  }

  // The shown popup menu whose first item reads `first_label`.
  static GtkWidget* shown_menu(const std::string& first_label) {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* node = toplevels; node && !found; node = node->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(node->data));
      if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
      GList* items = gtk_container_get_children(GTK_CONTAINER(child));
      const char* label = items && GTK_IS_MENU_ITEM(items->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)) : nullptr;
      if (label && first_label == label) found = child;
      g_list_free(items);
    }
    g_list_free(toplevels);
    return found;
  }

  static GtkWidget* item_at(GtkWidget* menu, int index) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, index));
    g_list_free(items);
    return item;
  }

  static void save_screen(const std::string& name) {
    const char* folder = std::getenv("ZUVI_TEST_SCREENSHOTS");
    if (!folder) return;
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 700, 500);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(shot, (std::string(folder) + "/" + name).c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
  }

  static void settle(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
  }

  static Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

  // Moves the real pointer to the middle of `item` on the screen, in steps as a hand does (GTK
  // menus only take a pointer that moved over them after opening as meant).
  static void point_at(GtkWidget* item) {
    GtkWidget* top = gtk_widget_get_toplevel(item);
    int x = 0;
    int y = 0;
    int origin_x = 0;
    int origin_y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(item, top, gtk_widget_get_allocated_width(item) / 2,
                                                 gtk_widget_get_allocated_height(item) / 2, &x, &y));
    gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
    int from_x = 0;
    int from_y = 0;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &from_x, &from_y);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
      XTestFakeMotionEvent(x_display(), -1, from_x + (origin_x + x - from_x) * step / kSteps,
                           from_y + (origin_y + y - from_y) * step / kSteps, CurrentTime);
      XFlush(x_display());
      settle(std::chrono::milliseconds(15));
    }
  }

  static void click() {
    XTestFakeButtonEvent(x_display(), 1, /*is_press=*/1, CurrentTime);
    XTestFakeButtonEvent(x_display(), 1, /*is_press=*/0, CurrentTime);
    XFlush(x_display());
  }

  static void press_key(KeySym key) {
    const KeyCode code = XKeysymToKeycode(x_display(), key);
    XTestFakeKeyEvent(x_display(), code, /*is_press=*/1, CurrentTime);
    XTestFakeKeyEvent(x_display(), code, /*is_press=*/0, CurrentTime);
    XFlush(x_display());
  }

};

TEST_F(GtkMenus, AClickedItemReachesThePageBeforePopupAnswersAndEscapeAnswersNull) {
  auto main = open("main", "index.html");
  ASSERT_TRUE(main);
  ASSERT_TRUE(main->set_position({0, 0}));
  ASSERT_TRUE(wait_report("main/ready"));
  WebKitWebView* page = view_of("main");
  // A right click on the page: the menu opens under the pointer while the button is down, and
  // the release that ends the click leaves it open.
  settle(std::chrono::milliseconds(300));
  XTestFakeMotionEvent(x_display(), -1, 40, 30, CurrentTime);
  XTestFakeButtonEvent(x_display(), 3, /*is_press=*/1, CurrentTime);
  XFlush(x_display());
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(pump_until([&] { return (menu = shown_menu("A&B")) != nullptr; })) << "\"A&&B\" reads \"A&B\"";
  XTestFakeButtonEvent(x_display(), 3, /*is_press=*/0, CurrentTime);
  XFlush(x_display());
  settle(std::chrono::milliseconds(200));
  ASSERT_EQ(shown_menu("A&B"), menu);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item_at(menu, 2))), "More_options");
  GtkWidget* more = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_at(menu, 2)));
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_at(more, 0))));
  EXPECT_FALSE(gtk_widget_get_sensitive(item_at(more, 1)));

  // The pointer rests on "More_options": its submenu opens; then a click on the check item.
  settle(std::chrono::milliseconds(100));
  point_at(item_at(menu, 2));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(more); }, std::chrono::seconds(5)));
  settle(std::chrono::milliseconds(300));
  save_screen("gtk-menu-submenu.png");
  point_at(item_at(more, 0));
  settle(std::chrono::milliseconds(300));
  click();
  ASSERT_TRUE(wait_report("main/chosen-1"));
  EXPECT_EQ(reports_["main/chosen-1"], "wrap");
  EXPECT_EQ(shown_menu("A&B"), nullptr);

  // A click on a top-level item.
  eval_js(page, "openMenu(), true");
  ASSERT_TRUE(pump_until([&] { return (menu = shown_menu("A&B")) != nullptr; }));
  settle(std::chrono::milliseconds(100));
  point_at(item_at(menu, 0));
  settle(std::chrono::milliseconds(100));
  click();
  ASSERT_TRUE(wait_report("main/chosen-2"));
  EXPECT_EQ(reports_["main/chosen-2"], "ab");

  // Escape closes the menu with nothing chosen.
  eval_js(page, "openMenu(), true");
  ASSERT_TRUE(pump_until([&] { return (menu = shown_menu("A&B")) != nullptr; }));
  settle(std::chrono::milliseconds(100));
  press_key(XK_Escape);
  ASSERT_TRUE(wait_report("main/chosen-3"));
  EXPECT_EQ(reports_["main/chosen-3"], nullptr);
  EXPECT_EQ(shown_menu("A&B"), nullptr);
  EXPECT_EQ(gtk_warnings(), std::vector<std::string>());
}

}  // namespace
}  // namespace zuvi::test
