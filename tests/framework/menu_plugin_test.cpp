/*
 * Sends menu commands through a real IPC router to the menu plugins, with a scripted host standing
 * in for the native menu. A menu is first created and answered with a resource id; popup then
 * shows it by that id and stays unanswered until the test chooses an item or dismisses the menu. A
 * choice reaches the page as an event, while the command's own answer is null. Both windows listen
 * for that event, so the tests can tell a targeted delivery from a broadcast.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/ipc/ipc_router.h"
#include "framework/plugins/menu_plugin.h"
#include "platform/headless/headless_application.h"
#include "platform/headless/scripted_menu_host.h"

namespace {

using nlohmann::json;
using zuvi::framework::MenuEntry;
using zuvi::framework::ipc::InvokeResult;
using zuvi::platform::headless::HeadlessApplication;
using zuvi::platform::headless::ScriptedMenuHost;

// The router is built with this key and each request carries it, so both must use the same value.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Permits every command, so a refusal in these tests comes from the router's lookup or the menu
// code and not from access rules.
struct AllowAll final : zuvi::framework::ipc::CommandAccess {
  bool allows(std::string_view, const zuvi::framework::ipc::CallSite&) const override { return true; }
};

// Windows "main" and "popout:a" with the menu groups over the scripted menu host.
struct MenuPluginTest : ::testing::Test {
  // Must stay the first member: the menu host and the router are built from its window manager and
  // event loop, and are destroyed before it.
  HeadlessApplication app;
  std::shared_ptr<ScriptedMenuHost> menus = std::make_shared<ScriptedMenuHost>(app.window_manager);
  zuvi::framework::ipc::IpcRouter router{app.event_loop, kKey, {"zuvi-desktop://localhost"}, std::make_shared<AllowAll>()};

  void SetUp() override {
    app.event_loop.run_until_idle();
    for (const char* label : {"main", "popout:a"}) {
      zuvi::framework::WindowOptions options;
      options.label = label;
      ASSERT_TRUE(app.windows().create_window(options));
      ASSERT_TRUE(app.event_bus.page_listen(label, zuvi::framework::plugins::kMenuItemEvent, 1));
    }
    zuvi::framework::plugins::install_menu_plugins(router, app.event_bus, menus);
  }

  // Returns the list of answers instead of one result, so a test can see that none has come yet or
  // that too many came. The list is shared with the callback, which may run long after this method
  // returns, as it does for an open popup.
  std::shared_ptr<std::vector<InvokeResult>> send(const std::string& cmd, json args, const std::string& from = "main") {
    auto answers = std::make_shared<std::vector<InvokeResult>>();
    router.handle({cmd, std::move(args), kKey, from, from, "zuvi-desktop://localhost/index.html"},
                  [answers](InvokeResult result) { answers->push_back(std::move(result)); });
    app.event_loop.run_until_idle();
    return answers;
  }

  // For commands that answer without outside input. A missing answer is recorded as a failure and
  // turned into an error value, so the caller never reads an empty list.
  InvokeResult call(const std::string& cmd, json args, const std::string& from = "main") {
    auto answers = send(cmd, std::move(args), from);
    EXPECT_EQ(answers->size(), 1u) << cmd;
    return answers->empty() ? InvokeResult(std::unexpect, "no answer") : answers->front();
  }

  // The id is the first element of the answer array. On failure it returns 0 after recording the
  // error, and the test goes on.
  std::uint64_t make_menu(json items, const std::string& from = "main") {
    auto made = call("plugin:menu|new", {{"kind", "Menu"}, {"options", {{"items", std::move(items)}}}}, from);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    return made ? (*made)[0].get<std::uint64_t>() : 0;
  }

  std::vector<std::pair<std::string, nlohmann::json>> delivered(const std::string& label) {
    return app.window_manager.headless_window(label)->headless_web_view()->delivered_events;
  }
};

TEST_F(MenuPluginTest, PopupAnswersAfterTheChoiceReachedThePage) {
  const auto rid = make_menu(json::array({
      {{"id", "m-1"}, {"text", "A&&B"}},
      {{"item", "Separator"}},
      {{"id", "m-2"}, {"text", "&More"}, {"items", json::array({{{"id", "m-3"}, {"text", "snake_case"}, {"checked", true}},
                                                                 {{"id", "m-4"}, {"text", "Off"}, {"enabled", false}}})}},
  }));
  // The "&" marks a mnemonic: "&&" must become a literal "&", so "A&&B" shows as "A&B", and a
  // single one is dropped, so "&More" shows as "More". Underscores stay as they are.
  auto answers = send("plugin:menu|popup", {{"rid", rid}, {"kind", "Menu"}, {"window", "main"}, {"at", {{"x", 110}, {"y", 70}}}});
  EXPECT_TRUE(answers->empty()) << "popup answers only once the menu closed";
  ASSERT_TRUE(menus->is_open());
  const auto& shown = menus->shown().back();
  EXPECT_EQ(shown.window_label, "main");
  EXPECT_EQ(shown.at.x, 110);
  EXPECT_EQ(shown.at.y, 70);
  ASSERT_EQ(shown.items.size(), 3u);
  EXPECT_EQ(shown.items[0].text, "A&B");
  EXPECT_EQ(shown.items[1].kind, MenuEntry::Kind::Separator);
  EXPECT_EQ(shown.items[2].text, "More");
  // No kind was given for these entries: having "items" makes a submenu, and having "checked"
  // makes a check item.
  EXPECT_EQ(shown.items[2].kind, MenuEntry::Kind::Submenu);
  EXPECT_EQ(shown.items[2].items[0].text, "snake_case");
  EXPECT_EQ(shown.items[2].items[0].kind, MenuEntry::Kind::Check);
  EXPECT_TRUE(shown.items[2].items[0].checked);
  EXPECT_FALSE(shown.items[2].items[1].enabled);

  EXPECT_FALSE(menus->choose("m-4")) << "a disabled item cannot be chosen";
  // The refused choice above left the menu open, so this one can still succeed.
  ASSERT_TRUE(menus->choose("m-3"));
  app.event_loop.run_until_idle();
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_EQ(answers->front(), InvokeResult(nullptr));
  const auto events = delivered("main");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "zuvi://menu-item");
  EXPECT_EQ(events[0].second, (json{{"id", "m-3"}}));
  // This window listens for the same event, so its empty list shows that only the window of the
  // popup was told.
  EXPECT_TRUE(delivered("popout:a").empty());
}

TEST_F(MenuPluginTest, DismissingAnswersWithoutAnEventAndClosingFreesTheMenu) {
  const auto rid = make_menu(json::array({{{"id", "m-1"}, {"text", "Copy"}}}), "popout:a");
  auto answers = send("plugin:menu|popup", {{"rid", rid}, {"at", {{"x", 1}, {"y", 2}}}}, "popout:a");
  EXPECT_EQ(menus->shown().back().window_label, "popout:a") << "the calling window by default";
  ASSERT_TRUE(menus->dismiss());
  app.event_loop.run_until_idle();
  EXPECT_EQ(*answers, std::vector<InvokeResult>{InvokeResult(nullptr)});
  EXPECT_TRUE(delivered("popout:a").empty());

  // One text serves both a menu owned by another web view and one already closed, so a caller
  // cannot tell the two apart.
  const std::string missing = "resource id " + std::to_string(rid) + " not found";
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}, "main"), InvokeResult(std::unexpect, missing))
      << "another web view's menu is not found";
  // Succeeds only because the attempt from "main" did not free the menu.
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}, "popout:a"), InvokeResult(nullptr));
  EXPECT_EQ(call("plugin:menu|popup", {{"rid", rid}, {"at", {{"x", 1}, {"y", 2}}}}, "popout:a"),
            InvokeResult(std::unexpect, missing));
}

TEST_F(MenuPluginTest, RefusesMalformedMenusAndMissingWindows) {
  // In turn: text without an id, an id without text, a number where an object belongs, and a
  // "checked" that is not a boolean.
  for (const json& items : {json::array({{{"text", "no id"}}}), json::array({{{"id", "x"}}}), json::array({7}),
                            json::array({{{"id", "x"}, {"text", "t"}, {"checked", "yes"}}})}) {
    const auto made = call("plugin:menu|new", {{"kind", "Menu"}, {"options", {{"items", items}}}});
    ASSERT_FALSE(made) << items.dump();
    EXPECT_NE(made.error().find("invalid args"), std::string::npos) << made.error();
  }
  // A valid menu, so the popup refusals below are due to the window or the position alone.
  const auto rid = make_menu(json::array({{{"id", "m-1"}, {"text", "Copy"}}}));
  EXPECT_EQ(call("plugin:menu|popup", {{"rid", rid}, {"window", "gone"}, {"at", {{"x", 1}, {"y", 2}}}}),
            InvokeResult(std::unexpect, "window not found: gone"));
  EXPECT_FALSE(call("plugin:menu|popup", {{"rid", rid}, {"at", {{"x", "1"}, {"y", 2}}}}));
  EXPECT_EQ(call("plugin:menu|append", {{"rid", rid}}), InvokeResult(std::unexpect, "Command plugin:menu|append not found"));
}

}  // namespace
