/*
 * Checks which commands the application's grant allows, first as a plain list and then behind a
 * real router. Whether a call passes depends on the command, the labels of its window and webview,
 * and the origin of its page. Permitted plugin commands are answered by a stub plugin and the
 * others by a counting dispatcher, so the answer shows which route a call took. The window label
 * patterns are tested separately at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "context/capability_grant.h"
#include "framework/ipc/ipc_router.h"
#include "platform/headless/headless_event_loop.h"

namespace {

using namespace zuvi::framework::ipc;
using zuvi::context::CapabilityGrant;
using zuvi::context::GlobPattern;
using zuvi::platform::headless::HeadlessEventLoop;

constexpr const char* kKey = "fedcba9876543210fedcba9876543210";

TEST(CapabilityGrant, ResolvesToTheExpectedCommandsPerGroup) {
  const auto resolved = CapabilityGrant::resolved_commands();
  EXPECT_EQ(resolved.size(), 113u);
  // Order is checked first because adjacent_find compares neighbours only: in a sorted list
  // duplicates sit side by side, so finding none means that the commands are unique.
  EXPECT_TRUE(std::ranges::is_sorted(resolved));
  EXPECT_EQ(std::ranges::adjacent_find(resolved), resolved.end());
  std::map<std::string_view, int> per_group;
  for (const auto& entry : resolved) ++per_group[entry.group];
  // The counts add up to the 113 checked above. Comparing whole maps also fails on a group that is
  // not listed here, so a newly granted group has to be added in both places.
  const std::map<std::string_view, int> expected = {
      {"app", 7},  {"event", 4}, {"image", 5},  {"menu", 22},   {"notification", 16},
      {"path", 8}, {"resources", 1}, {"tray", 11}, {"webview", 4}, {"window", 34}, {"startup-splash", 1},
  };
  EXPECT_EQ(per_group, expected);
  for (const auto* cmd : {"plugin:window|start_dragging", "plugin:window|set_focus", "plugin:window|is_maximized",
                          "plugin:menu|popup", "plugin:resources|close", "plugin:event|listen", "plugin:app|version"}) {
    EXPECT_TRUE(CapabilityGrant::resolves(cmd)) << cmd;
  }
  // Besides commands that are not granted, this has malformed near misses: an empty command, an
  // empty group, a missing "plugin:" prefix and a trailing space. Names must match exactly,
  // without trimming.
  for (const auto* cmd : {"plugin:window|set_size", "plugin:window|hide", "plugin:dialog|open", "plugin:shell|open",
                          "plugin:updater|check", "plugin:deep-link|get_current", "plugin:window|", "plugin:|minimize",
                          "window|minimize", "plugin:window|minimize "}) {
    EXPECT_FALSE(CapabilityGrant::resolves(cmd)) << cmd;
  }
}

// The grant behind the real router: what a page in a given window and origin gets back.
TEST(CapabilityGrant, ChecksEveryCallThroughTheRouter) {
  HeadlessEventLoop loop;
  auto grant = std::make_shared<const CapabilityGrant>(CapabilityGrant::build().value());
  IpcRouter router(loop, kKey, {"zuvi-desktop://localhost"}, grant);
  int dispatched = 0;
  // Counts its calls so that the end of the test can show that refused commands did not get here,
  // which the answers alone would not prove.
  router.set_dispatcher([&](InvokeCall& call) {
    ++dispatched;
    call.responder.resolve("shell");
    return true;
  });
  const auto plugin = [](std::string_view, InvokeCall& call) {
    call.responder.resolve("plugin");
    return true;
  };
  // Registers dialog, shell and updater although the grant refuses them. With a handler in place,
  // a call let through by mistake would answer "plugin" instead of failing for lack of a route.
  for (const auto* group : {"window", "dialog", "shell", "updater", "startup-splash"}) router.add_plugin(group, plugin);

  const std::string app = "zuvi-desktop://localhost/index.html";
  const std::string remote = "https://apps.example.com/mini/index.html";
  // The std::unexpect tag puts the text in the error state; without it a string would become a
  // successful JSON answer, as "plugin" and "shell" do in the table.
  const auto refused = [](std::string_view cmd) { return InvokeResult(std::unexpect, not_allowed_message(cmd)); };
  struct Case {
    std::string cmd, window, url;
    InvokeResult expected;
    std::string webview = {};  // empty: the window's own page
  };
  constexpr const char* kSplash = "startup-splash";
  // Labels are compared with case: "popout:" passes with nothing after the colon, while "popoutx"
  // and "Main" do not. The whole host counts, so a longer name that begins with "localhost" is a
  // different origin. The dialog row spells its message out, which pins the text that
  // not_allowed_message builds for the other rows.
  const std::vector<Case> cases = {
      {"plugin:window|minimize", "main", app, "plugin"},
      {"plugin:window|minimize", "popout:x", app, "plugin"},
      {"plugin:window|minimize", "popout:", app, "plugin"},
      {"plugin:window|minimize", "other", app, refused("plugin:window|minimize")},
      {"plugin:window|minimize", "Main", app, refused("plugin:window|minimize")},
      {"plugin:window|minimize", "popoutx", app, refused("plugin:window|minimize")},
      {"plugin:window|minimize", "main", remote, refused("plugin:window|minimize")},
      {"plugin:window|minimize", "main", "zuvi-desktop://localhost.evil.example/", refused("plugin:window|minimize")},
      {"plugin:dialog|open", "main", app, InvokeResult(std::unexpect, "Command plugin:dialog|open not allowed by ACL")},
      {"plugin:shell|open", "main", app, refused("plugin:shell|open")},
      {"plugin:updater|check", "popout:x", app, refused("plugin:updater|check")},
      {"plugin:window|set_size", "main", app, refused("plugin:window|set_size")},
      {"plugin:window|set_size", "popout:x", app, refused("plugin:window|set_size")},
      {"plugin:window|set_size", "other", app, refused("plugin:window|set_size")},
      {"desktop_runtime_info", "main", app, "shell"},
      {"desktop_runtime_info", "popout:tab-1", app, "shell"},
      {"desktop_runtime_info", "main", remote, refused("desktop_runtime_info")},
      {"desktop_runtime_info", "child-view-1", app, refused("desktop_runtime_info")},
      // The splash view: its one command and nothing else, even in the main window; the page
      // under it may ask for a splash but not end one.
      {"plugin:startup-splash|show", "main", app, "plugin"},
      {"plugin:startup-splash|ended", "main", app, refused("plugin:startup-splash|ended")},
      {"plugin:startup-splash|ended", "main", app, "plugin", kSplash},
      {"plugin:startup-splash|ended", "popout:x", app, "plugin", kSplash},
      {"plugin:startup-splash|ended", "main", remote, refused("plugin:startup-splash|ended"), kSplash},
      {"plugin:startup-splash|show", "main", app, refused("plugin:startup-splash|show"), kSplash},
      {"plugin:window|minimize", "main", app, refused("plugin:window|minimize"), kSplash},
      {"desktop_runtime_info", "main", app, refused("desktop_runtime_info"), kSplash},
  };
  int expected_dispatches = 0;
  for (const auto& c : cases) {
    std::optional<InvokeResult> answer;
    // The callback writes to this pass's local answer, so the loop is run to idle before the pass
    // ends. The optional tells a call that got no answer from one that got an error.
    router.handle({c.cmd, nlohmann::json::object(), kKey, c.window, c.webview.empty() ? c.window : c.webview, c.url},
                  [&](InvokeResult result) { answer = std::move(result); });
    loop.run_until_idle();
    ASSERT_TRUE(answer.has_value()) << c.cmd;
    EXPECT_EQ(*answer, c.expected) << c.cmd << " from " << c.window << " at " << c.url;
    // Two rows expect "shell", both desktop_runtime_info from an app page, so the dispatcher must
    // have run exactly twice.
    if (c.expected == InvokeResult("shell")) ++expected_dispatches;
  }
  EXPECT_EQ(dispatched, expected_dispatches);

  // A wrong key never reaches the dispatcher, whatever the window and page.
  std::optional<InvokeResult> answer;
  router.handle({"desktop_runtime_info", {}, "wrong", "main", "main", app}, [&](InvokeResult r) { answer = r; });
  loop.run_until_idle();
  EXPECT_EQ(answer->error(), "Invalid invoke key");
  EXPECT_EQ(dispatched, expected_dispatches);
}

TEST(GlobPattern, MatchesAndRefusesUnsupportedSyntax) {
  // In "a*b*c" the stars take X and Y from "aXbYc", but "aXbY" fails for want of the final c. A
  // star may match nothing and may span a colon; a question mark takes exactly one character, so
  // "p?p" rejects "pp".
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"main", "main", true},          {"main", "mainx", false},        {"main", "", false},
      {"popout:*", "popout:", true},   {"popout:*", "popout:a:b", true}, {"popout:*", "popou", false},
      {"*", "", true},                 {"a*b*c", "aXbYc", true},         {"a*b*c", "aXbY", false},
      {"p?p", "pop", true},            {"p?p", "pp", false},
  };
  for (const auto& [pattern, label, matches] : cases) {
    EXPECT_EQ(GlobPattern::parse(pattern).value().matches(label), matches) << pattern << " ~ " << label;
  }
  // An empty pattern, brackets, braces and backslashes are parse errors. Taken literally they
  // would yield a pattern that silently matches something other than its writer meant.
  for (const auto* bad : {"", "popout:[ab]", "{a,b}", "a\\*"}) EXPECT_FALSE(GlobPattern::parse(bad).has_value()) << bad;
}

}  // namespace
