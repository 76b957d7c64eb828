/*
 * Exercises the GTK platform helpers that need no window: parsing browser switches into proxy and
 * media settings, writing the desktop entry, choosing download names, deciding what to do after a
 * page crash, and preparing the web storage folder. Tests that touch the disk work inside a
 * TempDir, and the desktop entry tests also point XDG_CONFIG_HOME and XDG_DATA_HOME into it, so
 * nothing from the user's account can influence them. Crash times are passed in as values, which
 * lets a ten second window be tested without waiting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/gtk/browser_switches.h"
#include "platform/gtk/crash_recovery.h"
#include "platform/gtk/download_names.h"
#include "platform/gtk/storage_folder.h"
#include "platform/gtk/desktop_entry.h"
#include "tests/platform/gtk_test_support.h"
#include "tests/support/test_files.h"

namespace zuvi::test {
namespace {

using platform::gtk::parse_browser_switches;
using platform::gtk::ProxyConfig;

TEST(BrowserSwitches, TranslatesProxyAutoplayAndMediaSwitches) {
  const auto all = parse_browser_switches(
      "--disable-features=msWebOOUI,msPdfOOUI --autoplay-policy=no-user-gesture-required "
      "--use-fake-ui-for-media-stream --proxy-server=127.0.0.1:7890 "
      "--proxy-bypass-list=account.example.com;server.example.com;<local>");
  EXPECT_TRUE(all.autoplay_without_gesture);
  EXPECT_TRUE(all.grant_media_without_prompt);
  ASSERT_TRUE(all.has_proxy);
  EXPECT_EQ(all.proxy, (ProxyConfig{"http://127.0.0.1:7890",
                                    {},
                                    {"account.example.com", "server.example.com", "localhost", "127.0.0.0/8", "::1"}}));

  const auto per_scheme = parse_browser_switches("--proxy-server=http=127.0.0.1:1;https=127.0.0.1:2;socks=127.0.0.1:3");
  EXPECT_EQ(per_scheme.proxy, (ProxyConfig{"socks://127.0.0.1:3",
                                           {{"http", "http://127.0.0.1:1"}, {"https", "http://127.0.0.1:2"}},
                                           {}}));

  // No usable proxy: no proxy settings at all (the system's stay in force), bypass list dropped.
  for (const char* text : {"", "--proxy-server=", "--proxy-server==x;http= --proxy-bypass-list=a", "--other"}) {
    // The third text holds an entry with an empty scheme (=x) and one with an empty address
    // (http=). Neither is usable, so the bypass entry a has nothing to apply to.
    const auto none = parse_browser_switches(text);
    EXPECT_FALSE(none.has_proxy) << text;
    EXPECT_TRUE(none.proxy.ignore_hosts.empty()) << text;
  }
}

TEST(DesktopEntry, QuotesExecArgumentsAsDesktopEntriesRequire) {
  using platform::gtk::quote_exec_argument;
  EXPECT_EQ(quote_exec_argument("/opt/zuvi/zuvi-desktop"), "/opt/zuvi/zuvi-desktop");
  EXPECT_EQ(quote_exec_argument("/home/a b/zuvi"), "\"/home/a b/zuvi\"");
  // A percent sign starts a field code in an Exec line, so a literal one is doubled. That alone
  // does not require quotes around the argument.
  EXPECT_EQ(quote_exec_argument("/x/100%/z"), "/x/100%%/z");
  // Two escaping levels stack here: quoting the argument turns $ into \$, then the escaping of
  // string values in the entry doubles that backslash, so the file holds two backslashes before
  // the dollar sign.
  EXPECT_EQ(quote_exec_argument("/x/$HOME"), "\"/x/\\\\$HOME\"");
  // By the same two levels a single backslash ends up as four: quoting makes it two, and string
  // escaping doubles each of them.
  EXPECT_EQ(quote_exec_argument("/x/a\\b"), "\"/x/a\\\\\\\\b\"");
  EXPECT_EQ(quote_exec_argument("/x/\"q\""), "\"/x/\\\\\"q\\\\\"\"");
}

TEST(DesktopEntry, WrittenOnFirstRunAndAgainOnlyWhenTheExecutableMoves) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  platform::gtk::DesktopEntryOptions options;
  options.executable = "/opt/zuvi/zuvi-desktop";
  options.applications_dir = dir.path() / "data" / "applications";

  ASSERT_EQ(platform::gtk::install_desktop_entry(options), true);
  // Nothing has changed since the first call, so the answer is false: true means the entry was
  // written, false that it was left as it is.
  EXPECT_EQ(platform::gtk::install_desktop_entry(options), false);
  const std::string text = read_file(options.applications_dir / "zuvi-desktop.desktop");
  // A launcher replaces %u with the URL being opened, which is how a link in one of the schemes
  // listed under MimeType reaches the program.
  EXPECT_NE(text.find("Exec=/opt/zuvi/zuvi-desktop %u\n"), std::string::npos);
  EXPECT_NE(text.find("MimeType=x-scheme-handler/zuvi;x-scheme-handler/tovu;\n"), std::string::npos);

  options.executable = "/usr/local/bin/zuvi-desktop";
  EXPECT_EQ(platform::gtk::install_desktop_entry(options), true);
}

TEST(DesktopEntry, ABuildTreeLeavesAnInstalledAppsEntryAlone) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  // The installed app's entry starts a program that exists (stand-in: /bin/true).
  platform::gtk::DesktopEntryOptions installed;
  installed.executable = "/bin/true";
  installed.applications_dir = dir.path() / "data" / "applications";
  ASSERT_EQ(platform::gtk::install_desktop_entry(installed), true);
  const auto entry = installed.applications_dir / "zuvi-desktop.desktop";
  const std::string before = read_file(entry);

  platform::gtk::DesktopEntryOptions build_tree = installed;
  // This executable is never created. The refusal below depends on installed being false while the
  // program named by the present entry still exists.
  build_tree.executable = dir.path() / "build" / "zuvi-desktop";
  build_tree.installed = false;
  EXPECT_EQ(platform::gtk::install_desktop_entry(build_tree), false);
  // Comparing the whole text shows that false really meant an untouched file, not just an
  // unreported write.
  EXPECT_EQ(read_file(entry), before);

  // An entry left by an earlier build tree (its program is gone) is ours to update.
  installed.executable = dir.path() / "gone" / "zuvi-desktop";
  // Without installed set to false, the call may replace the /bin/true entry even though that
  // program exists. It plants an entry whose program is missing, which the next line needs.
  ASSERT_EQ(platform::gtk::install_desktop_entry(installed), true);
  EXPECT_EQ(platform::gtk::install_desktop_entry(build_tree), true);
  EXPECT_NE(read_file(entry).find(build_tree.executable.string()), std::string::npos);
}

TEST(DownloadNames, KeepOnlyASafeLastSegment) {
  using platform::gtk::safe_download_name;
  const std::vector<std::pair<std::string, std::string>> cases{
      {"report.pdf", "report.pdf"},
      {"../../evil.sh", "evil.sh"},
      {"..\\..\\evil.bat", "evil.bat"},
      {"/etc/passwd", "passwd"},
      {".bashrc", "bashrc"},
      {"--help", "help"},
      {"-.-x", "x"},
      {"..", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"a\nb\tc.txt", "a_b_c.txt"},
      {"trailing. . ", "trailing"},
      {"数据 导出.csv", "数据 导出.csv"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_download_name(in), out) << in;
  // The name is 304 bytes long. The cut has to come out of the stem, because losing the extension
  // would change how the file is opened.
  const std::string long_name = std::string(300, 'a') + ".zip";
  const auto cut = safe_download_name(long_name);
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with(".zip"));
  // The text is 1 + 100 * 3 = 301 bytes. A plain cut at 200 bytes would keep the x, 66 whole
  // characters (198 bytes) and one stray byte of the next, which is invalid UTF-8, so the cut must
  // respect character boundaries.
  const std::string long_utf8 = std::string(1, 'x') + [] { std::string s; for (int i = 0; i < 100; ++i) s += "数"; return s; }();
  EXPECT_TRUE(g_utf8_validate(safe_download_name(long_utf8).c_str(), -1, nullptr));
}

TEST(DownloadNames, ReservedFilesNeverReplaceOneAnother) {
  TempDir dir;
  // The folder is not created here, so the first reservation has to make it.
  const auto folder = dir.path() / "Downloads";
  std::vector<std::string> names;
  // Nothing is written between the calls. The second evil.sh gets a number only because the first
  // reservation already holds the name.
  for (const char* name : {"evil.sh", "evil.sh", "evil.sh", "README"}) {
    auto reserved = platform::gtk::reserve_download_file(folder, name);
    ASSERT_TRUE(reserved) << reserved.error().message;
    EXPECT_EQ(reserved->parent_path(), folder);
    names.push_back(reserved->filename().string());
  }
  // The number goes before the extension, so the file type survives, and a name used for the first
  // time gets none.
  EXPECT_EQ(names, (std::vector<std::string>{"evil.sh", "evil (1).sh", "evil (2).sh", "README"}));
  // A file the user already has keeps its content.
  std::ofstream(folder / "mine.txt") << "keep";
  auto next = platform::gtk::reserve_download_file(folder, "mine.txt");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->filename(), "mine (1).txt");
  EXPECT_EQ(read_file(folder / "mine.txt"), "keep");
}

TEST(CrashRecovery, ReloadsOnceThenShowsTheErrorPageWithinTheWindow) {
  using platform::gtk::CrashRecovery;
  using namespace std::chrono_literals;
  CrashRecovery recovery(10s);
  const CrashRecovery::Clock::time_point t0{};
  EXPECT_EQ(recovery.on_crash(t0), CrashRecovery::Action::Reload);
  // Nine seconds after the first death is inside the ten second window, so a page that keeps dying
  // is not reloaded in a loop.
  EXPECT_EQ(recovery.on_crash(t0 + 9s), CrashRecovery::Action::ShowErrorPage);
  // After the error page the next death reloads again; one after the window has passed too.
  EXPECT_EQ(recovery.on_crash(t0 + 9500ms), CrashRecovery::Action::Reload);
  // The previous death was at 9.5 s, 10.5 s earlier, so the window is over. The death at 29 s
  // comes 9 s after this one and falls inside a window again.
  EXPECT_EQ(recovery.on_crash(t0 + 20s), CrashRecovery::Action::Reload);
  EXPECT_EQ(recovery.on_crash(t0 + 29s), CrashRecovery::Action::ShowErrorPage);
}

TEST(CrashRecovery, TheErrorPageCarriesTheUrlOnlyAsAScriptString) {
  const auto page = platform::gtk::crash_error_page("http://x/</script><script>alert(1)</script>\"", "<b>");
  EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
  EXPECT_NE(page.find("\\u003c/script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;"), std::string::npos);
  EXPECT_NE(page.find("id=\"zuvi-crash-reload\""), std::string::npos);
}

TEST(StorageFolder, DamagedFoldersAreMovedAsideNeverDeleted) {
  TempDir dir;
  const auto folder = dir.path() / "webview";
  EXPECT_EQ(platform::gtk::storage_folder_fault(folder), std::nullopt);  // missing: made fresh
  ASSERT_TRUE(platform::gtk::prepare_storage_folder(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The explicit length of 20 keeps the NUL and the four bytes after it. Built from the bare
  // literal, the string would stop at the NUL and the 16-byte SQLite header would be incomplete.
  std::ofstream(folder / "cookies.sqlite", std::ios::binary) << std::string("SQLite format 3\0rest", 20);
  EXPECT_EQ(platform::gtk::storage_folder_fault(folder), std::nullopt);

  // At 27 bytes this is longer than the SQLite header, so the fault comes from wrong content and
  // not from a short file.
  std::ofstream(folder / "cookies.sqlite", std::ios::binary | std::ios::trunc) << "garbage that is long enough";
  EXPECT_EQ(platform::gtk::storage_folder_fault(folder), "its cookie database is damaged");
  // This file marks the damaged folder, so the count at the end can tell that its contents moved
  // along with it.
  std::ofstream(folder / "keep.txt") << "user data";
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(platform::gtk::prepare_storage_folder(folder));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("moved aside"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The replacement starts empty: neither the bad database nor keep.txt is carried over.
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  // A file where the folder belongs goes aside too.
  std::filesystem::remove(folder);
  // A plain file can take this name because the directory, empty by now, has just been removed.
  std::ofstream(folder) << "a file";
  EXPECT_EQ(platform::gtk::storage_folder_fault(folder), "it is not a folder");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(platform::gtk::prepare_storage_folder(folder));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  int aside = 0, kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (!entry.path().filename().string().starts_with("webview.corrupt-")) continue;
    ++aside;
    // For the plain file that was moved aside this is false, since a path below a regular file
    // does not exist. Only the former folder can add to kept.
    if (std::filesystem::exists(entry.path() / "keep.txt")) ++kept;
  }
  // Both moves happen within moments of each other, so their names must differ even then, or the
  // second would replace or collide with the first.
  EXPECT_EQ(aside, 2);
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace zuvi::test
