// Popout windows on the GTK backend: the screens pages are told of, a move drag of a torn-off
// window that follows a button held in the window it came from, and a quit that leaves the
// registry of popouts alone.
#include <nlohmann/json.hpp>

#include "core/shell/desktop_shell.h"
#include "framework/state_registry.h"
#include "tests/platform/gtk_shell_fixture.h"

namespace zuvi::test {
namespace {

const char* kPage = R"(<!doctype html><body style="margin:0"><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell.core.invoke('test_report', {name, value});
(async () => {
  report('places-windows', shell.window.placesWindows);
  report('monitors', await shell.core.invoke('plugin:window|available_monitors'));
  report('current', await shell.core.invoke('plugin:window|current_monitor'));
  report('ready', true);
})();
</script></body>)";

class GtkPopouts : public ShellFixture {
protected:
  GtkPopouts() : ShellFixture({{"/index.html", kPage}}) {}
};

TEST_F(GtkPopouts, PagesLearnTheScreensAndThatWindowsCanBePlaced) {
  auto main = open("main", "index.html");
  ASSERT_TRUE(wait_report("main/ready"));
  EXPECT_EQ(reports_["main/places-windows"], true);  // Xvfb is an X11 display
  const auto& monitors = reports_["main/monitors"];
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0]["position"], (nlohmann::json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(monitors[0]["size"], (nlohmann::json{{"width", 1920}, {"height", 1080}}));
  EXPECT_EQ(monitors[0]["scaleFactor"], 1.0);
  EXPECT_EQ(reports_["main/current"], monitors[0]);
}

TEST_F(GtkPopouts, AGrabFollowsAButtonHeldInTheWindowTheTabCameFrom) {
  auto main = open("main", "index.html");
  auto popout = open("popout:torn", "index.html");
  ASSERT_TRUE(wait_report("main/ready"));
  ASSERT_TRUE(wait_report("popout:torn/ready"));
  EXPECT_EQ(popout->start_dragging().error().message, "no pointer button is held");

  auto* view = gtk_bin_get_child(GTK_BIN(std::static_pointer_cast<platform::gtk::GtkWindowImpl>(main)->gtk_window()));
  ASSERT_NE(view, nullptr);
  button_at(view, 40, 20, GDK_BUTTON_PRESS);
  ASSERT_TRUE(popout->start_dragging());
  // Without a window manager GDK moves the window itself, holding the pointer until release.
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  EXPECT_TRUE(gdk_display_device_is_grabbed(display, gdk_seat_get_pointer(seat)));
  gdk_seat_ungrab(seat);
  // The press went to the window manager's drag: a second grab has nothing to follow.
  EXPECT_EQ(popout->start_dragging().error().message, "no pointer button is held");
}

TEST_F(GtkPopouts, QuittingWithAPopoutOpenTellsThePagesNothing) {
  framework::StateRegistry states;
  core::DesktopShell shell(*backend_, states, core::SubsystemHooks{}, dir_.path() / "shell",
                           framework::RgbaImage{1, 1, std::vector<std::uint8_t>(4, 255)});
  shell.install_hooks();
  auto closes = std::make_shared<std::vector<nlohmann::json>>();
  (void)backend_->events().listen("zuvi-popout:close-window",
                                  [closes](const nlohmann::json& payload) { closes->push_back(payload); });
  auto main = open("main", "index.html");
  auto popout = open("popout:kept", "index.html");
  ASSERT_TRUE(wait_report("popout:kept/ready"));

  shell.handle_tray_menu_event("tray:quit");
  EXPECT_EQ(backend_->loop().run(), 0);
  router_.reset();
  backend_.reset();  // the application ends: its windows go without asking
  EXPECT_FALSE(popout->alive());
  EXPECT_TRUE(closes->empty());
}

}  // namespace
}  // namespace zuvi::test
