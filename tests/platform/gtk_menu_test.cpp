// Pages' native context menus on the real GTK window: the menu groups over the GTK menu host,
// under Xvfb.
#include <cstdlib>

#include "framework/plugins/menu_plugin.h"
#include "platform/gtk/gtk_menu_host.h"
#include "tests/platform/gtk_shell_fixture.h"

namespace zuvi::test {
namespace {

// `openMenu()` builds the menu, pops it up at (40, 30) of the page and reports the chosen id
// (or null) once `popup` has answered, then frees the menu.
const char* kPage = R"(<!doctype html><body style="margin:0;background:#1b1d24"><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell.core.invoke('test_report', {name, value});
let round = 0;
window.openMenu = async () => {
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
  await shell.core.invoke('plugin:menu|popup', {rid, kind: 'Menu', at: {x: 40, y: 30}});
  await new Promise((resolve) => setTimeout(resolve, 0));
  unlisten();
  await shell.core.invoke('plugin:resources|close', {rid});
  report('chosen-' + round, chosen);
};
report('ready', true);
</script></body>)";

class GtkMenus : public ShellFixture {
protected:
  GtkMenus() : ShellFixture({{"/index.html", kPage}}) {}

  void SetUp() override {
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
};

TEST_F(GtkMenus, AChosenItemReachesThePageBeforePopupAnswersAndCancellingAnswersNull) {
  auto main = open("main", "index.html");
  ASSERT_TRUE(main);
  ASSERT_TRUE(main->set_position({0, 0}));
  ASSERT_TRUE(wait_report("main/ready"));
  WebKitWebView* page = view_of("main");

  eval_js(page, "openMenu(), true");
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(pump_until([&] { return (menu = shown_menu("A&B")) != nullptr; })) << "\"A&&B\" reads \"A&B\"";
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item_at(menu, 2))), "More_options");
  GtkWidget* more = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_at(menu, 2)));
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_at(more, 0))));
  EXPECT_FALSE(gtk_widget_get_sensitive(item_at(more, 1)));
  gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), item_at(menu, 2));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(more); }));
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  save_screen("gtk-menu-submenu.png");
  gtk_menu_shell_deselect(GTK_MENU_SHELL(menu));
  // What a click on an item does: the menu closes, then the item activates. (Synthetic pointer
  // and key events do not reach a menu under Xvfb: it has no grab without a trigger event.)
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), item_at(menu, 0), TRUE);
  ASSERT_TRUE(wait_report("main/chosen-1"));
  EXPECT_EQ(reports_["main/chosen-1"], "ab");
  EXPECT_EQ(shown_menu("A&B"), nullptr);

  eval_js(page, "openMenu(), true");
  ASSERT_TRUE(pump_until([&] { return (menu = shown_menu("A&B")) != nullptr; }));
  gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));  // what Escape does
  ASSERT_TRUE(wait_report("main/chosen-2"));
  EXPECT_EQ(reports_["main/chosen-2"], nullptr);
}

}  // namespace
}  // namespace zuvi::test
