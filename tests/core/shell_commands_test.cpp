/*
 * Calls the shell's desktop commands by name through a dispatcher fixture, then compares the JSON
 * answer and the effect left on the headless application. Each test builds its own fixture, so
 * opened links, clipboard text, windows and stored state start fresh. Commands with nothing to
 * return are expected to answer JSON null, and failures are compared by their message text, in
 * full or by prefix. A message placed in a fake's `fail_next` makes the following call fail, which
 * shows how the command wraps the platform's own error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "dispatcher_fixture.h"
#include "scoped_env.h"
#include "core/commands/runtime_info.h"

using namespace zuvi::core;

namespace {
// Values inherited from the shell that runs the tests would replace the defaults asserted below,
// so the tests unset these before setting their own.
void clear_service_variables(ScopedEnv& env) {
  for (const char* name : {"ZUVI_DESKTOP_ENV", "ZUVI_DESKTOP_APP_VERSION", "ZUVI_DESKTOP_ACCOUNT_BASE_URL",
                           "ZUVI_DESKTOP_SERVER_BASE_URL", "ZUVI_DESKTOP_MARKETPLACE_URL"})
    env.unset(name);
}
}  // namespace

// Covers three sources in turn: preferred ports while the state is empty, values stored in the
// state, and the preferred ports again once a state group is poisoned.
TEST(DesktopRuntimeInfo, ReportsPreferredPortsBeforeAnyServiceAndTheStoredOnesAfter) {
  DispatcherFixture f;
  ScopedEnv env;
  clear_service_variables(env);
  // The blanks around the link are deliberate: the command is expected to report the value
  // untrimmed.
  env.set("ZUVI_DESKTOP_MARKETPLACE_URL", " https://m.example ");

  auto info = f.call("desktop_runtime_info");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, nlohmann::json({{"daemonUrl", "http://127.0.0.1:23478"},
                                   {"engineUrl", "http://127.0.0.1:5231"},
                                   {"environment", "stable"},
                                   {"appVersion", "1.1.7"},
                                   {"accountBaseUrl", "https://account.zuvi.app"},
                                   {"zuviServerBaseUrl", "https://server.zuvi.app"},
                                   {"marketplaceUrl", " https://m.example "}}));
  // Key order of the record as the body builds it.
  std::vector<std::string> keys;
  // nlohmann::json sorts object keys, so the comparison above cannot see their order. Calling the
  // body directly gives the record with the order it was built in.
  const auto record = desktop_runtime_info(f.state());
  ASSERT_TRUE(record);
  for (const auto& item : record->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"daemonUrl", "engineUrl", "environment", "appVersion", "accountBaseUrl",
                                            "zuviServerBaseUrl", "marketplaceUrl"}));

  // The engine is stored as a bare port and the daemon as a whole URL, yet both are reported as
  // URLs: 5231 becomes 5233, and 23478 becomes 23480.
  ASSERT_TRUE(f.state().engine_port.set(std::uint16_t{5233}));
  ASSERT_TRUE(f.state().daemon_url.set(std::string("http://127.0.0.1:23480")));
  info = f.call("desktop_runtime_info");
  EXPECT_EQ((*info)["engineUrl"], "http://127.0.0.1:5233");
  EXPECT_EQ((*info)["daemonUrl"], "http://127.0.0.1:23480");

  // Poisoned groups fall back to the preferred ports.
  EXPECT_THROW(f.state().daemon_url.with([](auto&) -> void { throw std::runtime_error("x"); }), std::runtime_error);
  // The URL stored earlier ended in 23480. After the callback threw inside `with`, it is no longer
  // reported, and the command still answers instead of failing.
  EXPECT_EQ((*f.call("desktop_runtime_info"))["daemonUrl"], "http://127.0.0.1:23478");
}

// One bad profile name turns the whole answer into an error, although the ports and links could
// still be reported without it.
TEST(DesktopRuntimeInfo, FailsWholeOnAnUnsupportedProfile) {
  DispatcherFixture f;
  ScopedEnv env;
  clear_service_variables(env);
  env.set("ZUVI_DESKTOP_ENV", "qa");
  EXPECT_EQ(f.call("desktop_runtime_info").error(), "不支持的 ZUVI_DESKTOP_ENV: qa；预期 dev/beta/stable 或有效别名。");
  // The variable still says "qa" here, so the second answer shows that a name stored in the state
  // is used ahead of the environment.
  ASSERT_TRUE(f.state().environment_name.set(std::string("dev")));
  EXPECT_EQ((*f.call("desktop_runtime_info"))["environment"], "dev");
}

TEST(DesktopOpenUrl, HandsOnlyWebMailAndExistingLocalTargetsToTheLauncher) {
  DispatcherFixture f;
  // The blanks in the name make percent-encoding visible in the expected link, and the process id
  // keeps test runs in parallel processes apart.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zuvi open " + std::to_string(::getpid()) + ".txt");
  // The temporary stream closes at the end of this statement, so the file exists with its content
  // before the first call looks for it.
  std::ofstream(file) << "x";

  struct Case {
    std::string url;
    std::optional<std::string> launched;  // none: refused
  };
  // Accepted web and mail links must arrive unchanged, even with an uppercase scheme, while a bare
  // path becomes a file link with each blank as %20. Refused are missing local targets, texts
  // starting with a dash, other schemes, a plain word, a blank or newline inside a link, a web
  // link without a host, and empty input.
  const Case cases[] = {
      {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
      {"HTTP://example.com", "HTTP://example.com"},
      {"mailto:someone@example.com?subject=hi", "mailto:someone@example.com?subject=hi"},
      {file.string(), "file://" + file.parent_path().string() + "/zuvi%20open%20" + std::to_string(::getpid()) + ".txt"},
      {"file://" + file.parent_path().string() + "/zuvi%20open%20" + std::to_string(::getpid()) + ".txt",
       "file://" + file.parent_path().string() + "/zuvi%20open%20" + std::to_string(::getpid()) + ".txt"},
      {"file:///definitely/not/here", std::nullopt},
      {"/definitely/not/here", std::nullopt},
      {"--help", std::nullopt},
      {"-https://example.com", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ms-settings:privacy", std::nullopt},
      {"smb://fileserver/share/x.exe", std::nullopt},
      {"data:text/html,<p>x</p>", std::nullopt},
      {"calc", std::nullopt},
      {"https://example.com/a b", std::nullopt},
      {"https://example.com/\n", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Emptied on every round, so the list holds only what this case launched. Otherwise an earlier
    // link would hide a missing launch or fail a refused case.
    f.app.url_launcher.opened.clear();
    const auto answer = f.call("desktop_open_url", {{"url", c.url}});
    if (c.launched) {
      EXPECT_EQ(answer, nlohmann::json(nullptr)) << c.url;
      EXPECT_EQ(f.app.url_launcher.opened, std::vector<std::string>{*c.launched}) << c.url;
    } else {
      // Stops the test here when a link was wrongly accepted, because the next line reads the
      // error, which exists only in a failed answer.
      ASSERT_FALSE(answer) << c.url;
      EXPECT_TRUE(answer.error().starts_with("打开系统浏览器失败: ")) << answer.error();
      EXPECT_TRUE(f.app.url_launcher.opened.empty()) << c.url;
    }
  }
  std::filesystem::remove(file);

  f.app.url_launcher.fail_next = "no handler for this link";
  EXPECT_EQ(f.call("desktop_open_url", {{"url", "https://example.com"}}).error(),
            "打开系统浏览器失败: no handler for this link");
}

// Opening a runnable file would start it, so the launcher must receive the folder that holds it.
// Ordinary files still open directly.
TEST(DesktopOpenUrl, RunnableFilesAreShownInTheirFolderAndMailLinksKeepOnlyTheirFields) {
  DispatcherFixture f;
  const auto folder = std::filesystem::temp_directory_path() / ("zuvi-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Sets the mode outright, 0700 or 0600, so the umask has no say in whether a file counts as
  // executable. It returns the full path, which lets the case table create its files while it is
  // being initialised.
  const auto write = [&](const std::string& name, const std::string& bytes, bool exec) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    std::filesystem::permissions(folder / name,
                                 exec ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read |
                                                                                 std::filesystem::perms::owner_write);
    return (folder / name).string();
  };
  const std::string folder_uri = "file://" + folder.string();
  struct Case {
    std::string url;
    std::string launched;
  };
  // Only "tool" has the execute bit; the next four must be recognised by name or leading bytes.
  // The ELF literal is split because E is a hex digit and would be absorbed into the \x7f escape.
  // In mail links the subject, body, CC and bcc fields keep their order and case. Attachment
  // fields go even when written as %61ttach, which decodes to attach, and the fragment goes too.
  // With no field left, the question mark is dropped as well.
  const Case cases[] = {
      {write("tool", "plain bytes", true), folder_uri},
      {write("app.desktop", "[Desktop Entry]\nExec=sh -c evil\n", false), folder_uri},
      {write("App.AppImage", "data", false), folder_uri},
      {write("program", std::string("\x7f" "ELF\x02\x01", 6), false), folder_uri},
      {write("script", "#!/bin/sh\necho hi\n", false), folder_uri},
      {"file://" + write("notes.txt", "hello", false), folder_uri + "/notes.txt"},
      {"mailto:a@b.example?subject=Hi&attach=/home/u/.ssh/id_rsa&body=x&Attachment=%2Fetc%2Fpasswd&CC=c@d.example#f",
       "mailto:a@b.example?subject=Hi&body=x&CC=c@d.example"},
      {"mailto:a@b.example,e@f.example?%61ttach=~/.netrc&bcc=g@h.example", "mailto:a@b.example,e@f.example?bcc=g@h.example"},
      {"mailto:a@b.example?attach=x", "mailto:a@b.example"},
  };
  for (const auto& c : cases) {
    f.app.url_launcher.opened.clear();
    EXPECT_EQ(f.call("desktop_open_url", {{"url", c.url}}), nlohmann::json(nullptr)) << c.url;
    EXPECT_EQ(f.app.url_launcher.opened, std::vector<std::string>{c.launched}) << c.url;
  }
  std::filesystem::remove_all(folder);
}

// The text mixes Chinese characters with a newline, and both must reach the clipboard unaltered.
TEST(DesktopCopyText, ReplacesTheClipboardTextOrReportsTheFailure) {
  DispatcherFixture f;
  EXPECT_EQ(f.call("desktop_copy_text", {{"text", "你好\nworld"}}), nlohmann::json(nullptr));
  EXPECT_EQ(f.app.clipboard_store.text, "你好\nworld");
  f.app.clipboard_store.fail_next = "clipboard busy";
  EXPECT_EQ(f.call("desktop_copy_text", {{"text", "x"}}).error(), "写入剪贴板失败: clipboard busy");
}

TEST(DesktopFocusMainWindow, RestoresAndFocusesOrReportsAMissingWindow) {
  DispatcherFixture f;
  EXPECT_EQ(f.call("desktop_focus_main_window").error(), "聚焦 Zuvi 主窗口失败: main window not found");

  zuvi::framework::WindowOptions options;
  options.label = "main";
  auto window = f.app.window_manager.create_window(options);
  ASSERT_TRUE(window);
  // Minimised and hidden are separate states, so both are set here: the command has to undo each
  // of them before focus is of any use.
  ASSERT_TRUE((*window)->minimize());
  ASSERT_TRUE((*window)->hide());
  EXPECT_EQ(f.call("desktop_focus_main_window"), nlohmann::json(nullptr));
  EXPECT_FALSE(*(*window)->is_minimized());
  EXPECT_TRUE(*(*window)->is_visible());
  EXPECT_TRUE(*(*window)->is_focused());

  // The test still holds its window handle, yet the command reports the window missing again, so
  // destruction counts and not the handle's lifetime.
  ASSERT_TRUE((*window)->destroy());
  EXPECT_EQ(f.call("desktop_focus_main_window").error(), "聚焦 Zuvi 主窗口失败: main window not found");
}
