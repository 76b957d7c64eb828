/*
 * Checks the native-view operations from creation to disposal, mostly by exact error names and
 * exact JSON. Some tests go through call() and so cover the whole command path; others call
 * handle_operation directly where they need to pick the owner or act during a build. The scripted
 * host supplies failures and page actions on demand, and its open views and close count show what
 * was really released. View ids are numbered in order of creation, so an added creation shifts the
 * ids that later lines of the same test expect.
 */
#include "native_view_fixture.h"

using nlohmann::json;
using zuvi::framework::ViewCookie;

namespace {
json bounds(double x, double y, double w, double h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }
// Turns success into "ok", so an unexpected success shows up as a plain mismatch and error() is
// not read from an answer that has none.
std::string error_of(const zuvi::native_views::OperationAnswer& answer) { return answer ? "ok" : answer.error(); }
}  // namespace

TEST(NativeViewCreation, DataIsJudgedInOrderAndEveryAdmittedCreationTakesANumber) {
  NativeViewFixture f;
  struct Case {
    json data;
    const char* expected;
  };
  // Most rows are wrong in more than one way, and the expected name tells which check comes first.
  // The shape of the bounds precedes the address, so three numbers beat a numeric url. The user
  // agent and the ephemeral flag are judged before "x" is parsed as an address, and parsing comes
  // before the size limits: "plain words" with a width of 0.5 gives invalid_url.
  const Case cases[] = {
      {{{"url", 5}, {"bounds", json::array({0, 0, 1})}}, "invalid_bounds"},
      {{{"bounds", bounds(-1, 0, 1, 1)}}, "url_required"},
      {{{"url", 5}, {"bounds", bounds(0, 0, 0.5, 1)}}, "url_required"},
      {{{"url", "x"}, {"bounds", bounds(0, 0, 0.5, 1)}, {"userAgent", ""}}, "invalid_user_agent"},
      {{{"url", "x"}, {"bounds", bounds(0, 0, 1, 1)}, {"ephemeral", "true"}}, "invalid_ephemeral"},
      {{{"url", "plain words"}, {"bounds", bounds(0, 0, 0.5, 1)}}, "invalid_url"},
      {{{"url", "file:///etc/hosts"}, {"bounds", bounds(0, 0, 1, 1)}}, "unsupported_url"},
      {{{"url", "about:blank"}, {"bounds", bounds(0, 0, 30000.5, 1)}}, "invalid_view_parameters"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(f.views->handle_operation(f.owner(), "create", c.data)), c.expected) << c.data;

  auto bad_partition = f.owner();
  bad_partition.partition = std::string(31, 'a');
  // Bounds may also be given as an array of x, y, width and height.
  const json good{{"url", "about:blank"}, {"bounds", json::array({0, 0, 1, 1})}};
  EXPECT_EQ(error_of(f.views->handle_operation(bad_partition, "create", good)), "invalid_view_parameters");
  EXPECT_EQ(error_of(f.views->handle_operation(f.owner("c1", "gone"), "create", good)), "window_closed");
  // Applies to one build only; the same data succeeds right after it. The host's own text reaches
  // the caller unchanged.
  f.host.fail_next_build = "engine refused";
  EXPECT_EQ(error_of(f.views->handle_operation(f.owner(), "create", good)), "engine refused");
  // Numbers 1 and 2 went to the refused creations after admission.
  EXPECT_EQ(f.views->handle_operation(f.owner(), "create", good)->dump(), R"({"id":"surface-3"})");
  // The build that failed left no view behind.
  EXPECT_EQ(f.host.open_views.size(), 1u);
}

TEST(NativeViewCreation, StorageFolderIsPerAppAndPartitionAndOptionsReachTheView) {
  NativeViewFixture f;
  ASSERT_TRUE(f.views->handle_operation(f.owner(), "create",
                                        {{"url", "https://a.example/"}, {"bounds", bounds(0, 0, 5, 5)},
                                         {"userAgent", "Agent/1"}, {"ephemeral", true}}));
  const auto& options = f.host.last()->options;
  // The path is made of the host's local folder, the app id and the partition, and it is filled in
  // for an ephemeral view as well.
  EXPECT_EQ(options.data_folder,
            std::filesystem::path("/local/com.tovu.desktop/app-native-views/app-app.one-data") / NativeViewFixture::kPartition);
  EXPECT_EQ(options.user_agent, "Agent/1");
  EXPECT_TRUE(options.ephemeral);
  EXPECT_EQ(options.url, "https://a.example/");

  // Without a local folder the creation fails with the host's message, even though the data itself
  // is valid.
  f.host.local_data_error = "no local data folder";
  EXPECT_EQ(error_of(f.views->handle_operation(f.owner(), "create", {{"url", "about:blank"}, {"bounds", bounds(0, 0, 5, 5)}})),
            "no local data folder");
}

// The hook runs inside the build, after the owner was accepted but before the view is handed over.
// The owner therefore has to be checked again once the build returns, or a view would remain that
// nobody could release.
TEST(NativeViewCreation, AnOwnerInvalidatedOrDisposedDuringTheBuildClosesTheNewView) {
  NativeViewFixture f;
  const json data{{"url", "about:blank"}, {"bounds", bounds(0, 0, 5, 5)}};
  f.host.during_build = [&] { f.views->invalidate_owner_views("main"); };
  EXPECT_EQ(error_of(f.views->handle_operation(f.owner(), "create", data)), "native_view_owner_invalidated");
  f.host.during_build = [&] { (void)f.views->handle_operation(f.owner(), "dispose-client", nullptr); };
  EXPECT_EQ(error_of(f.views->handle_operation(f.owner(), "create", data)), "native_view_owner_invalidated");
  // The client changes to c2 here because c1 was disposed in the step before and would be refused
  // for that reason, whatever happened to the window.
  f.host.during_build = [&] { (void)f.app.window_manager.get_window("main")->destroy(); };
  EXPECT_EQ(error_of(f.views->handle_operation(f.owner("c2"), "create", data)), "native_view_owner_invalidated");
  EXPECT_EQ(f.views->registry().size(), 0u);
  EXPECT_TRUE(f.host.open_views.empty());
  // Three builds, three closes: each finished view was closed again and not just dropped from the
  // registry.
  EXPECT_EQ(f.host.closed_count, 3);
}

TEST(NativeViewCreation, The65thViewFailsOnTheLimit) {
  NativeViewFixture f;
  // Spreads the views over two clients and two windows, to show that the limit counts them
  // together: client c1 in "main" owns just 21 of the 64. The second view, i = 1, goes to c1 in
  // "main", which is why the default caller may close surface-2 below.
  for (int i = 0; i < 64; ++i) f.create(i % 2 ? "c1" : "c2", i % 3 ? "main" : "popout:a");
  EXPECT_EQ(f.call("create", {{"url", "about:blank"}, {"bounds", bounds(0, 0, 5, 5)}}).error(), "native_view_limit");
  // A page's window.open at the limit opens nothing and sends nothing.
  EXPECT_EQ(f.host.open_views.front()->simulate_new_window("https://example.com/"), nullptr);
  ASSERT_TRUE(f.call("close", {{"id", "surface-2"}}));
  // The place freed by the close can be used at once; the limit counts open views, not creations.
  EXPECT_TRUE(f.call("create", {{"url", "about:blank"}, {"bounds", bounds(0, 0, 5, 5)}}));
}

TEST(NativeViewOperations, ViewOperationsNeedAnOwnedIdAndReportStatus) {
  NativeViewFixture f;
  const std::string id = f.create();
  EXPECT_EQ(f.call("status", json::object()).error(), "id_required");
  EXPECT_EQ(f.call("status", {{"id", 7}}).error(), "id_required");
  // The id is looked for before the operation's name is judged, so a misspelt operation without an
  // id still reports the id. The same name with a valid id is reported as unknown further down.
  EXPECT_EQ(f.call("Status").error(), "id_required");
  // An id that was never given out gets the same answer as a view that has been closed.
  EXPECT_EQ(f.call("status", {{"id", "surface-99"}}).error(), "view_closed");
  EXPECT_EQ(f.call("status", {{"id", id}}, "c2").error(), "view_not_owned");
  // Client, window and page are the same here; a different app id alone is enough to lose
  // ownership.
  EXPECT_EQ(f.call("status", {{"id", id}}, "c1", "main", "app.two").error(), "view_not_owned");
  EXPECT_EQ(f.call("Status", {{"id", id}}).error(), "unknown_native_view_operation");
  EXPECT_EQ(f.call("viewport-origin", {{"id", id}}).value().dump(), R"({"x":0.0,"y":0.0})");

  EXPECT_EQ(f.call("status", {{"id", id}})->dump(),
            R"({"canGoBack":false,"canGoForward":false,"id":"surface-1","url":"https://example.com/"})");
  // The answer carries the address as parsed, with scheme and host in lower case.
  EXPECT_EQ(f.call("navigate", {{"id", id}, {"url", "HTTPS://Example.com/next"}})->at("url"), "https://example.com/next");
  EXPECT_EQ(f.call("navigate", {{"id", id}}).error(), "url_required");
  EXPECT_EQ(f.call("navigate", {{"id", id}, {"url", "file:///etc/hosts"}}).error(), "unsupported_url");
  EXPECT_EQ(f.call("navigate", {{"id", id}, {"url", "nonsense"}}).error(), "invalid_url");
  EXPECT_EQ(f.call("navigate", {{"id", id}, {"url", "about:blank"}})->at("url"), "about:blank");
  const auto back = f.call("back", {{"id", id}});
  // The refused addresses above left no trace in the history. It holds the first page, /next and
  // about:blank, so one step back lands on /next with a page on either side.
  EXPECT_EQ(back->dump(), R"({"canGoBack":true,"canGoForward":true,"id":"surface-1","url":"https://example.com/next"})");
  EXPECT_EQ(f.call("forward", {{"id", id}})->at("url"), "about:blank");
  EXPECT_EQ(f.call("forward", {{"id", id}})->at("url"), "about:blank");  // nothing ahead: no failure
  EXPECT_TRUE(f.call("reload", {{"id", id}}));
  EXPECT_TRUE(f.call("focus", {{"id", id}}));
  EXPECT_EQ(f.host.last()->focus_count, 1);

  // Makes the reading of the history fail, which happens while the status answer is put together,
  // after the reload has been carried out.
  f.host.last()->fail_next_op = "can_go_back";
  f.host.last()->fail_next_message = "history unreadable";
  EXPECT_EQ(f.call("reload", {{"id", id}}).error(), "history unreadable");
  // One reload from the successful call above and one from the failed call.
  EXPECT_EQ(f.host.last()->reload_count, 2);  // the reload itself stands
}

TEST(NativeViewOperations, CloseAndDisposeClientReleaseViewsWithoutEvents) {
  NativeViewFixture f;
  const std::string first = f.create("c1");
  f.create("c1");
  f.create("c1", "popout:a");
  f.create("c2");
  // Drops the events of the creations, so that the check for an empty list below speaks of closing
  // and disposing alone.
  f.delivered("main").clear();
  EXPECT_EQ(f.call("close", {{"id", first}})->dump(), R"({"closed":true})");
  EXPECT_EQ(f.call("close", {{"id", first}}).error(), "view_closed");
  EXPECT_EQ(f.call("dispose-client")->dump(), R"({"closed":true})");
  // Disposing c1 from "main" closes surface-2 only. surface-3 has the same client name but belongs
  // to "popout:a", so a client is told apart by its window as well; surface-4 belongs to c2.
  EXPECT_EQ(f.views->registry().ids(), (std::vector<std::string>{"surface-3", "surface-4"}));
  EXPECT_EQ(f.host.closed_count, 2);
  // A disposed client stays barred from creating views until its window's owners are invalidated,
  // as happens below.
  EXPECT_EQ(f.call("create", {{"url", "about:blank"}, {"bounds", bounds(0, 0, 5, 5)}}).error(),
            "native_view_owner_invalidated");
  // Disposing a client that never had a view is no error.
  EXPECT_EQ(f.call("dispose-client", nullptr, "c9")->dump(), R"({"closed":true})");

  f.views->invalidate_owner_views("main");  // the owner page navigated: its clients may create again
  // This closes c2's surface-4, the last view owned from "main"; the one owned from "popout:a"
  // stays.
  EXPECT_EQ(f.views->registry().ids(), std::vector<std::string>{"surface-3"});
  EXPECT_TRUE(f.delivered("main").empty());
  EXPECT_TRUE(f.call("create", {{"url", "about:blank"}, {"bounds", bounds(0, 0, 5, 5)}}));
}

TEST(NativeViewOperations, LayoutShowsWithValidBoundsAndHidesOtherwise) {
  NativeViewFixture f;
  const std::string id = f.create();
  auto& view = *f.host.last();
  // Only a real true shows the view. The text "yes" hides it, and the bounds are then not looked
  // at, so even unusable ones are no error.
  EXPECT_EQ(f.call("layout", {{"id", id}, {"visible", "yes"}, {"bounds", "unread"}})->at("id"), id);
  EXPECT_FALSE(view.visible);
  // Low memory use goes along with being hidden and is lifted again when the view is shown.
  EXPECT_TRUE(view.low_memory);
  EXPECT_EQ(f.call("layout", {{"id", id}, {"visible", true}}).error(), "invalid_bounds");
  // The far edge counts, not the position alone: 29000 + 1000.5 = 30000.5 is refused, while 29000
  // + 1000 = 30000 is accepted below.
  EXPECT_EQ(f.call("layout", {{"id", id}, {"visible", true}, {"bounds", bounds(29000, 0, 1000.5, 5)}}).error(),
            "invalid_bounds");
  EXPECT_FALSE(view.visible);
  ASSERT_TRUE(f.call("layout", {{"id", id}, {"visible", true}, {"bounds", bounds(29000, 10, 1000, 50)}}));
  EXPECT_TRUE(view.visible);
  EXPECT_FALSE(view.low_memory);
  EXPECT_EQ(view.options.bounds.x, 29000.0);
  EXPECT_EQ(view.options.bounds.height, 50.0);

  // Hidden directly on the scripted view, so that the check after the failed call starts from a
  // hidden view.
  view.set_visible(false);
  view.fail_next_op = "set_bounds";
  view.fail_next_message = "cannot place";
  EXPECT_EQ(f.call("layout", {{"id", id}, {"visible", true}, {"bounds", json::array({1, 2, 3, 4})}}).error(),
            "cannot place");
  // The bounds are set before the view is shown, so a failure to place it does not leave it
  // visible in the wrong spot.
  EXPECT_FALSE(view.visible);
}

TEST(NativeViewOperations, CookiesOfHttpPagesAndAnEmptyListForOthers) {
  NativeViewFixture f;
  const std::string id = f.create("c1", "main", "https://Example.com/a");
  auto& view = *f.host.last();
  // The three cookies cover a full set of fields, missing optional ones, and a domain that is
  // nothing but a dot.
  view.cookie_list = {
      ViewCookie{"sid", "1", ".example.com", "/", true, true, "Lax", 1700000000},
      ViewCookie{"plain", "2", std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt},
      ViewCookie{"dot", "3", ".", "/", false, false, "None", -5},
  };
  const auto cookies = f.call("cookies", {{"id", id}});
  ASSERT_TRUE(cookies) << cookies.error();
  // A leading dot is taken off the domain, so ".example.com" becomes "example.com" and "." becomes
  // an empty text, while a missing domain stays null. An expiry of -5 is passed on as it is.
  EXPECT_EQ(cookies->dump(),
            R"({"cookies":[{"domain":"example.com","expires":1700000000,"httpOnly":true,"name":"sid","path":"/",)"
            R"("sameSite":"Lax","secure":true,"value":"1"},{"domain":null,"expires":null,"httpOnly":false,)"
            R"("name":"plain","path":null,"sameSite":null,"secure":false,"value":"2"},{"domain":"","expires":-5,)"
            R"("httpOnly":false,"name":"dot","path":"/","sameSite":"None","secure":false,"value":"3"}],)"
            R"("url":"https://example.com/a"})");
  // The view is asked once, with the parsed address in lower case and not the one given at
  // creation.
  EXPECT_EQ(view.cookie_requests, std::vector<std::string>{"https://example.com/a"});

  ASSERT_TRUE(f.call("navigate", {{"id", id}, {"url", "about:blank"}}));
  // A page that is not http or https gets an empty list with its address, not an error.
  EXPECT_EQ(f.call("cookies", {{"id", id}})->dump(), R"({"cookies":[],"url":"about:blank"})");
  // The address is needed to decide which cookies to ask for, so failing to read it fails the
  // whole operation.
  view.fail_next_op = "url";
  view.fail_next_message = "no source";
  EXPECT_EQ(f.call("cookies", {{"id", id}}).error(), "no source");
}

TEST(NativeViewCallbacks, GateAndNoticesReportOnlyToTheOwner) {
  NativeViewFixture f;
  const std::string id = f.create("c1", "popout:a");
  auto& view = *f.host.last();
  // Refers to the same list that kinds() walks through, so clearing it there makes the next
  // kinds() report only what came since.
  auto& events = f.delivered("popout:a");
  auto kinds = [&] {
    std::vector<std::string> out;
    // Each event is also checked for its name and its client here, so every use of kinds() covers
    // both.
    for (const auto& [name, payload] : f.delivered("popout:a")) {
      EXPECT_EQ(name, "zuvi-native-view");
      EXPECT_EQ(payload.at("client"), "c1");
      out.push_back(payload.at("kind").get<std::string>() + " " + payload.at("data").dump());
    }
    events.clear();
    return out;
  };
  // The first load went through the gate too.
  EXPECT_EQ(kinds(), (std::vector<std::string>{R"(navigation {"url":"https://example.com/"})",
                                               R"(load {"loading":true,"url":"https://example.com/"})",
                                               R"(load {"loading":false,"url":"https://example.com/"})"}));
  // Two schemes that a view may not open, and an https address with a user name and password in
  // it. They are refused without an event, and the view stays on its page.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "https://u:p@example.com/"})
    EXPECT_FALSE(view.simulate_navigation(refused));
  EXPECT_TRUE(kinds().empty());
  EXPECT_EQ(view.url().value(), "https://example.com/");

  // An empty title is still reported, and a download without a path is sent with null in its
  // place.
  view.simulate_title("");
  view.simulate_download("https://example.com/f.zip", std::nullopt, false);
  view.simulate_download("https://example.com/g.zip", "/tmp/g.zip", true);
  view.simulate_close_request();
  EXPECT_EQ(kinds(), (std::vector<std::string>{
                         R"(title {"title":""})",
                         R"(download {"path":null,"success":false,"url":"https://example.com/f.zip"})",
                         R"(download {"path":"/tmp/g.zip","success":true,"url":"https://example.com/g.zip"})",
                         R"(closed {})"}));
  EXPECT_EQ(f.views->registry().size(), 1u);  // a close request leaves the view
  // The view is owned from "popout:a", so the page in "main" hears nothing of it.
  EXPECT_TRUE(f.delivered("main").empty());
  // The call for "main" just above let the loop run until idle, so a late event for this page
  // would have shown up here.
  EXPECT_EQ(events.size(), 0u);
  (void)id;
}

TEST(NativeViewCallbacks, WindowOpenMakesAPopupOfTheSameOwnerAtTheOpenersPlace) {
  NativeViewFixture f;
  ASSERT_TRUE(f.views->handle_operation(f.owner(), "create",
                                        {{"url", "https://example.com/"}, {"bounds", bounds(4, 5, 60, 70)},
                                         {"userAgent", "Agent/2"}, {"ephemeral", true}}));
  auto* opener = f.host.last();
  f.delivered("main").clear();
  // An address that a view may not open makes no popup either: the opener gets null, and the host
  // still has its one view.
  EXPECT_EQ(opener->simulate_new_window("data:text/html,x"), nullptr);
  EXPECT_EQ(f.host.open_views.size(), 1u);

  auto* popup = opener->simulate_new_window("https://example.com/popup");
  ASSERT_NE(popup, nullptr);
  auto* scripted = f.host.last();
  // The opener is handed the very view that the host built, so the page's new window and the
  // registered popup are one and the same.
  EXPECT_EQ(static_cast<zuvi::framework::ChildWebView*>(scripted), popup);
  // The request from the page travels along in the options, which ties the new view to its opener.
  EXPECT_NE(scripted->options.new_window, nullptr);
  // The popup has no data of its own. Place, user agent, ephemeral flag and storage folder come
  // from the opener, so it also shares the opener's partition.
  EXPECT_EQ(scripted->options.bounds.x, 4.0);
  EXPECT_EQ(scripted->options.bounds.height, 70.0);
  EXPECT_EQ(scripted->options.user_agent, "Agent/2");
  EXPECT_TRUE(scripted->options.ephemeral);
  EXPECT_EQ(scripted->options.data_folder, opener->options.data_folder);
  const auto& events = f.delivered("main");
  // Just the "created" event has arrived. It carries the new id and names the opener as parent,
  // which is how the owner page learns of a view that it did not ask for.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second.dump(),
            R"({"client":"c1","data":{"parent":"surface-1","url":"https://example.com/popup"},"id":"surface-2","kind":"created"})");
  EXPECT_TRUE(f.delivered("popout:a").empty());
  // The popup answers to the same owner fields as its opener, without any further step by the
  // owner page.
  EXPECT_TRUE(f.call("status", {{"id", "surface-2"}}));

  // Disposing the client closes the popup with its opener.
  ASSERT_TRUE(f.call("dispose-client"));
  EXPECT_TRUE(f.host.open_views.empty());
}
