/*
 * Exercises the popout window rules, first as plain checks on labels and routes, then through the
 * commands that create, move, grab, dock and list popouts. The headless window manager stands in
 * for the desktop, so size, position, focus and lifetime can be read back from the window after a
 * call. Creation is stricter than the rest: a window whose label could never be created can still
 * be moved and docked, whereas "main" is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dispatcher_fixture.h"

using namespace zuvi::core;

TEST(PopoutRules, LabelsAndRoutes) {
  // The longest label accepted is 128 characters: the seven of "popout:" plus 121 more. One
  // further character, in the list below, makes it 129 and is refused.
  for (const std::string& label : std::vector<std::string>{"popout:", "popout:w1", "popout:a#b-c.d:e_F9", "popout:" + std::string(121, 'x')})
    EXPECT_TRUE(is_creatable_popout_label(label)) << label;
  // The other refusals are a missing colon, a blank, a letter outside ASCII and a capital P in the
  // prefix.
  for (const std::string& label : std::vector<std::string>{"main", "popout", "popout:a b", "popout:é", "Popout:x", "popout:" + std::string(122, 'x')})
    EXPECT_FALSE(is_creatable_popout_label(label)) << label;
  // Either parameter name marks a popout route, and `popout` does so even without a value.
  EXPECT_TRUE(is_popout_route("?popout-window=popout%3Aw1"));
  EXPECT_TRUE(is_popout_route("?popout"));
  EXPECT_FALSE(is_popout_route("?window=1"));
  EXPECT_FALSE(is_popout_route(""));
}

TEST(DesktopPopoutTab, CreatesAtLeast480By360FramelessUnfocusedWithTheShellsArguments) {
  DispatcherFixture f;
  // Both sides lie under the minimum, so 200 by 100 must come out as 480 by 360, while the
  // position is taken as given.
  const nlohmann::json small = {{"label", "popout:a"}, {"route", "?popout-window=popout%3Aa"},
                                {"x", 10}, {"y", 20}, {"width", 200}, {"height", 100}};
  EXPECT_EQ(f.call("desktop_popout_tab", small), nlohmann::json(nullptr));
  auto window = f.app.window_manager.headless_window("popout:a");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->inner_size()->width, 480);
  EXPECT_EQ(window->inner_size()->height, 360);
  EXPECT_EQ(window->outer_position()->x, 10);
  EXPECT_EQ(*window->title(), "Zuvi App");
  EXPECT_FALSE(*window->is_focused());
  // The route is appended to the page address as it stands, so %3A must not be decoded on the way.
  EXPECT_EQ(window->web_view()->url(), "zuvi-desktop://localhost/index.html?popout-window=popout%3Aa");

  // Again for the open label: brought forward, neither moved nor resized.
  nlohmann::json again = small;
  again["width"] = 900;
  again["x"] = 500;
  // The changed width of 900 and x of 500 must have no effect, because the label is already open;
  // only the focus changes.
  EXPECT_EQ(f.call("desktop_popout_tab", again), nlohmann::json(nullptr));
  EXPECT_EQ(window->inner_size()->width, 480);
  EXPECT_EQ(window->outer_position()->x, 10);
  EXPECT_TRUE(*window->is_focused());

  nlohmann::json big = {{"label", "popout:b"}, {"route", "?popout"}, {"x", 0}, {"y", 0}, {"width", 900}, {"height", 700}};
  EXPECT_EQ(f.call("desktop_popout_tab", big), nlohmann::json(nullptr));
  EXPECT_EQ(f.app.window_manager.headless_window("popout:b")->inner_size()->height, 700);
  // Two plain strings in braces build a JSON array, so this compares a list of labels and their
  // order.
  EXPECT_EQ(f.call("desktop_list_popouts"), nlohmann::json({"popout:a", "popout:b"}));
}

TEST(DesktopPopoutTab, RefusesBadLabelsRoutesAndGeometryBeforeAnyWindowWork) {
  DispatcherFixture f;
  // Only the label, route and width vary, so each refusal can be traced to the one value that was
  // changed.
  const auto request = [](const std::string& label, const std::string& route, double width) {
    return nlohmann::json{{"label", label}, {"route", route}, {"x", 0}, {"y", 0}, {"width", width}, {"height", 400}};
  };
  EXPECT_EQ(f.call("desktop_popout_tab", request("main", "?popout", 500)).error(), "非法弹出窗 label: main");
  EXPECT_EQ(f.call("desktop_popout_tab", request("popout:a b", "?popout", 500)).error(), "非法弹出窗 label: popout:a b");
  EXPECT_EQ(f.call("desktop_popout_tab", request("popout:a", "?window=1", 500)).error(), "非法弹出窗路由: ?window=1");
  // NaN cannot travel in JSON from a page, but a body may still be handed one.
  const auto nan = f.call("desktop_popout_tab", request("popout:a", "?popout", std::nan("")));
  // The label and route are valid here, so the error comes from the geometry and carries the
  // creation prefix instead of a label or route message.
  ASSERT_FALSE(nan);
  EXPECT_TRUE(nan.error().starts_with("创建弹出窗失败: ")) << nan.error();
  EXPECT_TRUE(f.app.window_manager.windows().empty());

  // Huge values are clamped before they reach a window.
  EXPECT_EQ(f.call("desktop_popout_tab", request("popout:big", "?popout", 1e308)), nlohmann::json(nullptr));
  // A width of 1e308 is far outside the range of an int; it is limited to 100000. Positions are
  // limited in both directions, so the move below ends at -100000.
  EXPECT_EQ(f.app.window_manager.headless_window("popout:big")->inner_size()->width, 100000);
  EXPECT_EQ(f.call("desktop_move_popout", {{"label", "popout:big"}, {"x", -1e308}, {"y", 1e308}}),
            nlohmann::json(nullptr));
  EXPECT_EQ(f.app.window_manager.headless_window("popout:big")->outer_position()->x, -100000);
}

TEST(PopoutCommands, MissingWindowsAnswerNullAndMainIsNeverAPopout) {
  DispatcherFixture f;
  // The main window really exists in this test, so its refusal below is due to its label and not
  // to a missing window.
  auto main = f.open_window("main");
  for (const char* cmd : {"desktop_grab_popout", "desktop_dock_popout"}) {
    // A popout may already be gone when the page asks for it, and that counts as done, not as an
    // error.
    EXPECT_EQ(f.call(cmd, {{"label", "popout:none"}}), nlohmann::json(nullptr)) << cmd;
    EXPECT_EQ(f.call(cmd, {{"label", "main"}}).error(), "非法弹出窗 label: main") << cmd;
  }
  EXPECT_EQ(f.call("desktop_move_popout", {{"label", "popout:none"}, {"x", 1}, {"y", 2}}), nlohmann::json(nullptr));
  EXPECT_EQ(f.call("desktop_list_popouts"), nlohmann::json::array());

  auto popout = f.open_window("popout:a b");  // movable and dockable, though never creatable
  EXPECT_EQ(f.call("desktop_move_popout", {{"label", "popout:a b"}, {"x", 30}, {"y", 40}}), nlohmann::json(nullptr));
  EXPECT_EQ(popout->outer_position()->y, 40);
  EXPECT_EQ(f.call("desktop_grab_popout", {{"label", "popout:a b"}}), nlohmann::json(nullptr));
  EXPECT_EQ(popout->drag_starts, 1);
  // Names the window operation that is to fail, so the message below shows the platform's text
  // behind the command's own prefix.
  popout->fail_next_op = "set_position";
  popout->fail_next_message = "no display";
  EXPECT_EQ(f.call("desktop_move_popout", {{"label", "popout:a b"}, {"x", 1}, {"y", 1}}).error(),
            "移动弹出窗失败: no display");
  // Docking closes the popout, even after the failed move, and leaves the main window alone.
  EXPECT_EQ(f.call("desktop_dock_popout", {{"label", "popout:a b"}}), nlohmann::json(nullptr));
  EXPECT_FALSE(popout->alive());
  EXPECT_TRUE(main->alive());
}
