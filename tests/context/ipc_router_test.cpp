/*
 * Checks the path of a command call from a page to its answer. The router compares the invoke key,
 * asks the access check about the window and page, then hands the call to a plugin or to the
 * dispatcher. The handler answers through a Responder, and the router delivers that answer on the
 * loop's thread, so the tests must run the loop before they look at results. A call is answered
 * once, even if its handler drops it, throws or replies twice. Page origins, key generation and
 * raw JSON messages are covered as well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/ipc/invoke_key.h"
#include "framework/ipc/ipc_router.h"
#include "framework/ipc/page_origin.h"
#include "platform/headless/headless_event_loop.h"

namespace {

using namespace zuvi::framework::ipc;
using zuvi::platform::headless::HeadlessEventLoop;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kAppPage = "zuvi-desktop://localhost/index.html";

// Allows only app pages in window "main"; counts how often it was asked.
struct MainWindowOnly final : CommandAccess {
  // Mutable because allows is const. A count of zero is how a test shows that a call was turned
  // away before the access check.
  mutable int asked = 0;
  bool allows(std::string_view, const CallSite& site) const override {
    ++asked;
    return site.origin == CallOrigin::Local && site.window_label == "main";
  }
};

// The router is built from loop and access, so both must be declared before it. The dispatcher
// captures this, so a Fixture must stay where it was constructed and not be copied or moved.
struct Fixture {
  HeadlessEventLoop loop;
  std::shared_ptr<MainWindowOnly> access = std::make_shared<MainWindowOnly>();
  IpcRouter router{loop, kKey, {"zuvi-desktop://localhost"}, access};
  std::vector<std::string> dispatched;

  Fixture() {
    router.set_dispatcher([this](InvokeCall& call) {
      // Returning false without answering means that the command is unknown here; the router then
      // replies with its "not found" error.
      if (call.message.cmd != "desktop_runtime_info") return false;
      dispatched.push_back(call.message.cmd);
      call.responder.resolve({{"ok", true}});
      return true;
    });
  }

  // Sends one call and returns its answer once the loop has delivered it.
  std::optional<InvokeResult> call(std::string cmd, std::string key = kKey, std::string window = "main",
                                   std::string url = kAppPage) {
    std::optional<InvokeResult> answer;
    int answers = 0;
    // The webview label stays "main" whatever window is passed, so a refusal for another window
    // comes from the window label.
    router.handle(InvokeMessage{std::move(cmd), nlohmann::json::object(), std::move(key), std::move(window), "main",
                                std::move(url)},
                  [&](InvokeResult result) {
                    ++answers;
                    answer = std::move(result);
                  });
    // The wait ends at the first answer, or after five seconds without one. Running the loop to
    // idle afterwards lets a wrongly queued second answer arrive and be counted. No answer at all
    // is left for the caller to check.
    loop.run_for(std::chrono::seconds(5), [&] { return answers > 0; });
    loop.run_until_idle();
    EXPECT_LE(answers, 1);
    return answer;
  }
};

TEST(IpcRouter, WrongInvokeKeyIsRefusedBeforeAnyCheckOrHandler) {
  // The wrong keys are empty, the right length with a capital F at the end, the first half alone,
  // and the full key with one character more. A new Fixture per key starts the counters at zero.
  for (const std::string& key : std::vector<std::string>{"", "0123456789abcdef0123456789abcdeF", "0123456789abcdef", std::string(kKey) + "0"}) {
    Fixture f;
    const auto answer = f.call("desktop_runtime_info", key);
    ASSERT_TRUE(answer.has_value()) << key;
    EXPECT_EQ(answer->error(), "Invalid invoke key") << key;
    EXPECT_TRUE(f.dispatched.empty()) << key;
    EXPECT_EQ(f.access->asked, 0) << key;
  }
}

TEST(IpcRouter, RoutesByNameAndAnswersNotFoundOrNotAllowed) {
  Fixture f;
  std::vector<std::string> window_commands;
  // The handler gets just the part after the bar, "minimize" for "plugin:window|minimize", and
  // uses the same false return for a command it does not know.
  f.router.add_plugin("window", [&](std::string_view command, InvokeCall& call) {
    if (command == "unknown_to_backend") return false;
    window_commands.emplace_back(command);
    call.responder.resolve();
    return true;
  });

  struct Case {
    std::string cmd, window, url;
    InvokeResult expected;
  };
  // Resolving without a value gives JSON null, not an error. A plugin that was not added, and a
  // plugin name without a bar, both end as "not found", whereas a real command from the wrong
  // window or origin is "not allowed".
  const std::vector<Case> cases = {
      {"desktop_runtime_info", "main", kAppPage, nlohmann::json{{"ok", true}}},
      {"plugin:window|minimize", "main", kAppPage, nlohmann::json(nullptr)},
      {"desktop_nope", "main", kAppPage, std::unexpected("Command desktop_nope not found")},
      {"plugin:window|unknown_to_backend", "main", kAppPage,
       std::unexpected("Command plugin:window|unknown_to_backend not found")},
      {"plugin:dialog|open", "main", kAppPage, std::unexpected("Command plugin:dialog|open not found")},
      {"plugin:window", "main", kAppPage, std::unexpected("Command plugin:window not found")},
      {"desktop_runtime_info", "other", kAppPage, std::unexpected("Command desktop_runtime_info not allowed by ACL")},
      {"desktop_runtime_info", "main", "https://example.com/",
       std::unexpected("Command desktop_runtime_info not allowed by ACL")},
  };
  for (const auto& c : cases) {
    const auto answer = f.call(c.cmd, kKey, c.window, c.url);
    ASSERT_TRUE(answer.has_value()) << c.cmd;
    EXPECT_EQ(*answer, c.expected) << c.cmd << " from " << c.window << " at " << c.url;
  }
  EXPECT_EQ(window_commands, std::vector<std::string>{"minimize"});
  EXPECT_EQ(f.dispatched, std::vector<std::string>{"desktop_runtime_info"});
}

TEST(IpcRouter, AnswerFromWorkerThreadArrivesOnMainThreadOnce) {
  Fixture f;
  std::thread worker;
  f.router.set_dispatcher([&](InvokeCall& call) {
    // The responder is moved into the thread because the worker may still be running after the
    // dispatcher has returned. The lambda is mutable since answering changes the responder's
    // state.
    worker = std::thread([responder = std::move(call.responder)]() mutable {
      EXPECT_TRUE(responder.resolve(42));
      EXPECT_FALSE(responder.reject("second answer"));  // only the first counts
    });
    return true;
  });
  bool on_main = false;
  int answers = 0;
  InvokeResult answer;
  f.router.handle({"desktop_fs_read_file", {}, kKey, "main", "main", kAppPage}, [&](InvokeResult result) {
    on_main = f.loop.is_main_thread();
    ++answers;
    answer = std::move(result);
  });
  f.loop.run_for(std::chrono::seconds(5), [&] { return answers > 0; });
  // Joining first makes sure that the second attempt has been made; the loop then runs once more
  // so that a stray answer would be counted. Destroying a thread that is still joinable would end
  // the program.
  worker.join();
  f.loop.run_until_idle();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(on_main);
  EXPECT_EQ(answer, nlohmann::json(42));
}

TEST(IpcRouter, DroppedOrThrowingHandlersStillAnswerOnce) {
  Fixture f;
  // Returning true after dropping the responder claims the call as handled, so the error has to
  // come from the responder's destruction. For the other command, the exception's text becomes the
  // error.
  f.router.set_dispatcher([](InvokeCall& call) {
    if (call.message.cmd == "drops_it") {
      Responder taken = std::move(call.responder);  // destroyed unanswered
      return true;
    }
    throw std::runtime_error("body blew up");
  });
  EXPECT_EQ(f.call("drops_it")->error(), Responder::dropped_message("drops_it"));
  EXPECT_EQ(f.call("throws_it")->error(), "body blew up");
}

TEST(Responder, MoveAssignOverPendingRejectsTheOverwrittenCall) {
  std::vector<InvokeResult> first, second;
  Responder a("a", [&](InvokeResult r) { first.push_back(std::move(r)); });
  Responder b("b", [&](InvokeResult r) { second.push_back(std::move(r)); });
  // Overwriting a pending responder must not lose its call, so the call of a is rejected at once
  // as dropped. The call of b moves over unanswered, which is why resolving a later fills second.
  a = std::move(b);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].error(), Responder::dropped_message("a"));
  EXPECT_FALSE(b.pending());
  EXPECT_TRUE(a.resolve("done"));
  EXPECT_FALSE(a.pending());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], nlohmann::json("done"));
}

TEST(Responder, AnswersKeepTheirKeysInWrittenOrder) {
  std::string sent;
  Responder r("status", [&](InvokeResult result) { sent = result->dump(); });
  // OutJson keeps insertion order. A plain nlohmann::json object sorts its keys and would print
  // "downloaded" first.
  zuvi::framework::OutJson record = zuvi::framework::OutJson::object();
  record["status"] = "idle";
  record["version"] = nullptr;
  record["downloaded"] = 0;
  ASSERT_TRUE(r.resolve(std::move(record)));
  EXPECT_EQ(sent, R"({"status":"idle","version":null,"downloaded":0})");
}

TEST(PageOrigin, SerialisesOnlyPlainAbsoluteUrls) {
  // Scheme and host are lowercased, path and query are dropped, and an explicit port is kept, even
  // 80 for http. An "@" is refused because the text before it is user information and the real
  // host follows it. A port with a letter in it and URLs without a host have no origin.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"zuvi-desktop://localhost/index.html?popout-window=popout:x", "zuvi-desktop://localhost"},
      {"ZUVI-DESKTOP://LocalHost/", "zuvi-desktop://localhost"},
      {"http://localhost:7157/agent", "http://localhost:7157"},
      {"zuvi-desktop://localhost.evil.example/", "zuvi-desktop://localhost.evil.example"},
      {"zuvi-desktop://localhost@evil.example/", std::nullopt},
      {"http://[::1]:80/x", "http://[::1]:80"},
      {"http://host:8x/", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
      {"/index.html", std::nullopt},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

TEST(InvokeKey, IsFreshHexAndComparedExactly) {
  const auto a = generate_invoke_key();
  const auto b = generate_invoke_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(invoke_key_matches(a, a));
  EXPECT_FALSE(invoke_key_matches(a, b));
  // Two empty keys do not match although they are equal, so a key that was left unset cannot be
  // met by sending an empty one.
  EXPECT_FALSE(invoke_key_matches("", ""));
}

}  // namespace

namespace {

TEST(IpcRouter, PageMessagesAreParsedOrRefused) {
  Fixture f;
  std::vector<std::pair<bool, nlohmann::json>> replies;
  const auto send = [&](std::string body) {
    // The window, webview and page URL are passed beside the body, so what the page writes in its
    // JSON does not decide where the call is said to come from.
    f.router.handle_page_message({"main", "main", kAppPage, std::move(body)},
                                 [&](bool ok, nlohmann::json value) { replies.emplace_back(ok, std::move(value)); });
    f.loop.run_until_idle();
  };
  // Just this first message is complete. The others are broken JSON, lack a key or have a number
  // as the command, and they still get a reply, so the page is not left waiting.
  send(nlohmann::json{{"cmd", "desktop_runtime_info"}, {"args", {}}, {"key", kKey}}.dump());
  send("{not json");
  send(R"({"cmd": "desktop_runtime_info"})");
  send(R"({"cmd": 3, "key": "x"})");
  const std::vector<std::pair<bool, nlohmann::json>> expected = {
      {true, {{"ok", true}}},
      {false, "invalid invoke message"},
      {false, "invalid invoke message"},
      {false, "invalid invoke message"},
  };
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(f.dispatched.size(), 1u);
}

TEST(IpcRouter, PageRepliesKeepTheAnswersKeyOrder) {
  Fixture f;
  f.router.set_dispatcher([](InvokeCall& call) {
    zuvi::framework::OutJson record = zuvi::framework::OutJson::object();
    record["status"] = "idle";
    record["version"] = nullptr;
    record["downloaded"] = 0;
    call.responder.resolve(std::move(record));
    return true;
  });
  std::string sent;
  // The callback takes OutJson, since converting the reply to plain json would sort the keys and
  // hide a loss of order. The message has no "args", which is accepted.
  f.router.handle_page_message({"main", "main", kAppPage, nlohmann::json{{"cmd", "status"}, {"key", kKey}}.dump()},
                               [&](bool, zuvi::framework::OutJson value) { sent = value.dump(); });
  f.loop.run_until_idle();
  EXPECT_EQ(sent, R"({"status":"idle","version":null,"downloaded":0})");
}

}  // namespace
