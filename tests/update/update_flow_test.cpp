/*
 * Drives check, download, install, cancel and reset against the loopback fixture and a fake
 * installer. A download or install command returns at once and a background task does the work, so
 * a test waits for an event and then compares events, status and the harness counters.
 * wait_task_done() follows where the next step needs the task to have ended. Where an earlier
 * event could match too, the event count is taken before the command and the wait starts from
 * there.
 */
#include <gtest/gtest.h>

#include "update/update_download.h"
#include "update/update_install.h"
#include "update/update_slot.h"
#include "update_harness.h"

namespace zuvi::update {
namespace {

using testing::UpdateFixture;
using Json = nlohmann::ordered_json;

// The letters 'a' to 'w' repeat every 23 bytes. Since 4096 leaves a remainder of 2 when divided by
// 23, the byte at 4096 is 'c' and not 'a', so chunks that were swapped or repeated would change
// the content.
std::string make_package(std::size_t size) {
  std::string package(size, '\0');
  for (std::size_t i = 0; i < size; ++i) package[i] = static_cast<char>('a' + i % 23);
  return package;
}

class UpdateFlowTest : public testing::UpdateHarness {};

TEST_F(UpdateFlowTest, StatusBeforeAnyOperationIsIdle) {
  const auto context = make_context();
  // Comparing the dumped text also fixes the order of the keys, and that missing values appear as
  // null instead of being left out.
  EXPECT_EQ(status(*context).dump(),
            R"({"status":"idle","version":null,"downloaded":null,"total":null,"message":null,"pending":false})");
}

TEST_F(UpdateFlowTest, CheckInTheDevelopmentProfileIsDisabledWithoutNetwork) {
  development = true;
  const auto context = make_context();
  const auto answer = check(context);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(),
            R"({"status":"disabled","currentVersion":"1.1.7","update":null,"message":"开发环境不启用桌面端更新。"})");
  // An empty request list shows that the refusal comes before the feed is asked.
  EXPECT_TRUE(fixture.requests().empty());
  // The other commands refuse, and a broken profile passes its own text on.
  EXPECT_EQ(desktop_download_update(context, std::nullopt).error(), "开发环境不启用桌面端更新。");
  EXPECT_EQ(desktop_install_update(context).error(), "开发环境不启用桌面端更新。");
  // Set after make_context() and still seen by the next check, so the profile is evaluated for
  // each call and not kept from when the context was made.
  profile_error = "unsupported ZUVI_DESKTOP_ENV";
  EXPECT_EQ(check(context).error(), "unsupported ZUVI_DESKTOP_ENV");
  EXPECT_TRUE(fixture.requests().empty());
}

TEST_F(UpdateFlowTest, CheckAnswersNoneAvailableOrTheFailure) {
  const auto context = make_context();
  fixture.set_feed(UpdateFixture::Feed::None);
  EXPECT_EQ(check(context)->dump(), R"({"status":"none","currentVersion":"1.1.7","update":null,"message":null})");
  ASSERT_EQ(fixture.requests().size(), 1u);
  // The template's target placeholder becomes "linux" alone and the architecture is passed
  // separately. The feed's platform key joins the two as linux-x86_64.
  EXPECT_EQ(fixture.requests()[0], "/desktop/update/zuvi-json?channel=stable&version=1.1.7&platform=linux&arch=x86_64");

  // The signature is for "x" and not for any package. The check still succeeds, because it reports
  // the release without downloading or verifying anything.
  fixture.set_release("1.2.0", signer.sign("x"), "Fixes", "2026-01-02T03:04:05Z");
  const auto available = check(context);
  ASSERT_TRUE(available) << available.error();
  EXPECT_EQ((*available)["status"], "available");
  const Json expected = {{"version", "1.2.0"},     {"currentVersion", "1.1.7"},   {"body", "Fixes"},
                         {"date", "2026-01-02 03:04:05 +00:00"}, {"target", "linux-x86_64"},
                         {"downloadUrl", fixture.package_url()}};
  EXPECT_EQ((*available)["update"], expected);

  fixture.set_release("1.2.0", signer.sign("x"));  // no notes, no date
  EXPECT_EQ((*check(context))["update"]["body"], nullptr);
  // The offered version equals the running one, 1.1.7, so it doesn't count as an update even
  // though the feed has an entry.
  fixture.set_release("1.1.7", signer.sign("x"));  // not newer
  EXPECT_EQ((*check(context))["status"], "none");

  fixture.set_feed(UpdateFixture::Feed::ServerError);
  const auto failed = check(context);
  ASSERT_FALSE(failed);
  // The message carries the status line, not the body text that the fixture sends with it.
  EXPECT_EQ(failed.error(), "检查更新失败: update endpoint answered with status: 500 Internal Server Error");

  updater_configured = false;
  EXPECT_TRUE(check(make_context()).error().starts_with("初始化更新器失败: "));
  // The check is stateless: no event, slot untouched.
  EXPECT_EQ(events.size(), 0u);
  EXPECT_EQ(status(*context)["status"], "idle");
}

TEST_F(UpdateFlowTest, DownloadReportsEveryChunkAndKeepsTheVerifiedPackage) {
  const auto package = make_package(200'000);
  offer(package, UpdateFixture::Package::WithLength);
  const auto context = make_context();
  ASSERT_TRUE(desktop_download_update(context, std::nullopt));
  ASSERT_TRUE(events.wait_for_status("readyToInstall"));
  wait_task_done();

  const auto all = events.all();
  // The first event has no version, since none was asked for and the feed hasn't answered yet. The
  // next one names 1.2.0 with a count of 0, before any bytes are reported.
  EXPECT_EQ(all.front().dump(),
            R"({"status":"checking","version":null,"downloaded":null,"total":null,"message":null,"pending":false})");
  EXPECT_EQ(all[1]["status"], "downloading");
  EXPECT_EQ(all[1]["downloaded"], 0);
  EXPECT_EQ(all[1]["version"], "1.2.0");
  std::uint64_t last = 0;
  // The first two events and the last are checked separately. How many lie between depends on how
  // the socket delivers the data, so the loop checks that the counts grow, and the line after it
  // that they end at the full size.
  for (std::size_t i = 2; i + 1 < all.size(); ++i) {
    EXPECT_EQ(all[i]["status"], "downloading");
    EXPECT_EQ(all[i]["total"], package.size());
    EXPECT_GT(all[i]["downloaded"].get<std::uint64_t>(), last) << "one event per chunk, counts only grow";
    last = all[i]["downloaded"];
  }
  EXPECT_EQ(last, package.size());
  EXPECT_EQ(all.back().dump(), Json({{"status", "readyToInstall"}, {"version", "1.2.0"}, {"downloaded", package.size()},
                                     {"total", package.size()}, {"message", nullptr}, {"pending", true}})
                                   .dump());
  // The status must match the last event exactly, so a window that missed the events can still
  // show the right state.
  EXPECT_EQ(status(*context), all.back());
}

TEST_F(UpdateFlowTest, DownloadWithoutContentLengthHasNoTotal) {
  const auto package = make_package(30'000);
  offer(package, UpdateFixture::Package::WithoutLength, 3000);
  const auto context = make_context();
  ASSERT_TRUE(desktop_download_update(context, "1.2.0"));
  ASSERT_TRUE(events.wait_for_status("readyToInstall"));
  std::size_t progress = 0;
  for (const auto& event : events.all()) {
    // The event with a count of 0 is skipped, because it announces the download and isn't a
    // received chunk.
    if (event["status"] == "downloading" && event["downloaded"] != 0) {
      ++progress;
      EXPECT_EQ(event["total"], nullptr);
    }
  }
  // The fixture pauses between its ten writes, so they arrive as separate chunks.
  EXPECT_GE(progress, 5u);
  // The total stays null even after the download, when the size is known from the count.
  EXPECT_EQ(status(*context)["total"], nullptr);
}

TEST_F(UpdateFlowTest, DownloadFailuresEndInErrorWithNothingKept) {
  const auto package = make_package(10'000);
  std::string flipped = package;
  // Index 777 holds 's', as 777 leaves 18 when divided by 23, and the flip makes it 'S'. The size
  // stays the same, so the signature has to catch the change.
  flipped[777] ^= 0x20;
  // This key has its own random key id, which is why the expected message speaks of the id and not
  // of a failed signature.
  testing::TestSigningKey stranger;
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    UpdateFixture::Package mode;
    std::string message;  // exact, or a prefix when it ends with "…"
  };
  // Each signature is made over the unchanged package. The cases differ in the served bytes, the
  // signing key, the trusted comment or the way of serving. In the last two the signatures
  // themselves are valid, and the refusal comes from the version in the comment, given once as a
  // file name and once as a version field.
  const Case cases[] = {
      {"404", package, signer.sign(package), UpdateFixture::Package::NotFound,
       "下载更新失败: `Download request failed with status: 404 Not Found`"},
      {"flipped byte", flipped, signer.sign(package), UpdateFixture::Package::WithLength,
       "下载更新失败: signature verification failed"},
      {"other key id", package, stranger.sign(package), UpdateFixture::Package::WithLength, "下载更新失败: signature key id…"},
      {"edited trusted comment", package, signer.sign_with_edited_comment(package), UpdateFixture::Package::WithLength,
       "下载更新失败: trusted comment signature verification failed"},
      // A genuine older release replayed under the feed's newer version.
      {"older package under a newer version", package,
       signer.sign(package, true, "timestamp:1700000000\tfile:zuvi-desktop-1.1.0-linux-x86_64.tar.gz"),
       UpdateFixture::Package::WithLength,
       "下载更新失败: the update package is signed as zuvi-desktop-1.1.0-linux-x86_64.tar.gz, which is not the "
       "offered version 1.2.0"},
      {"signed for another version", package, signer.sign(package, false, "timestamp:1765000000\tversion:1.3.0"),
       UpdateFixture::Package::WithoutLength,
       "下载更新失败: the update package is signed for version 1.3.0, not for the offered version 1.2.0"},
  };
  const auto context = make_context();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.set_release("1.2.0", c.signature);
    fixture.set_package(c.served, c.mode);
    // The event list grows across the cases. Without this starting point, the error of the
    // previous case would end the wait at once.
    const auto before = events.size();
    // The install command checks and downloads first; a failed package never reaches the installer.
    ASSERT_TRUE(desktop_install_update(context));
    ASSERT_TRUE(events.wait_for([](const Json& e) { return e["status"] == "error"; }, before));
    wait_task_done();
    const auto now = status(*context);
    EXPECT_EQ(now["status"], "error");
    // False means that no package is kept, unlike after a failed install, where the verified
    // download stays.
    EXPECT_EQ(now["pending"], false);
    const std::string message = now["message"];
    if (c.message.ends_with("…")) {
      // The "…" mark takes three bytes in UTF-8, so three are cut off to leave the prefix.
      EXPECT_TRUE(message.starts_with(c.message.substr(0, c.message.size() - 3))) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
  EXPECT_TRUE(installer->installed_versions.empty());
  // The services were never stopped, so a package that is refused doesn't interrupt the running
  // application.
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(download_files().empty()) << "a refused package is not left on disk";
}

TEST_F(UpdateFlowTest, UpToDateEndsInError) {
  // A check answers "none" for this feed, but a download has nothing to fetch and so must end in
  // an error.
  fixture.set_feed(UpdateFixture::Feed::None);
  const auto context = make_context();
  ASSERT_TRUE(desktop_download_update(context, std::nullopt));
  ASSERT_TRUE(events.wait_for_status("error"));
  EXPECT_EQ(status(*context)["message"], "当前已是最新版本。");
}

TEST_F(UpdateFlowTest, BusyCommandsRefuseAndCancelSilencesTheDownload) {
  // 40 KiB in pieces of 1024 bytes makes 40 writes with a pause after each. That keeps the
  // download running while the commands below are tried.
  offer(make_package(40 * 1024), UpdateFixture::Package::SlowDrip, 1024);
  const auto context = make_context();
  ASSERT_TRUE(desktop_download_update(context, std::nullopt));
  // Waiting for a count above 0 makes sure that the transfer itself is under way, not just the
  // check before it.
  ASSERT_TRUE(events.wait_for([](const Json& e) { return e["status"] == "downloading" && e["downloaded"] > 0; }));

  EXPECT_EQ(desktop_download_update(context, std::nullopt).error(), "更新下载正在进行中。");
  EXPECT_EQ(desktop_install_update(context).error(), "更新操作正在进行中。");

  ASSERT_TRUE(desktop_cancel_update(*context));
  // Taken after the cancel has returned, by which time its own event is already in the list.
  // Anything added during the sleep would come from a download that was not silenced.
  const auto at_cancel = events.size();
  EXPECT_EQ(events.all().back().dump(),
            R"({"status":"cancelled","version":null,"downloaded":null,"total":null,"message":"已取消更新下载。","pending":false})");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(events.size(), at_cancel) << "no event after the cancel";
  EXPECT_EQ(status(*context)["status"], "cancelled");
  // An empty task is what lets a later command start instead of being refused as busy.
  EXPECT_FALSE(state.update_slot.get()->task);
}

TEST_F(UpdateFlowTest, CancelOutsideACheckOrDownloadChangesNothing) {
  const auto package = make_package(5000);
  offer(package);
  const auto context = make_context();
  // Cancelling while idle counts as success, so a caller needn't know whether something is
  // running.
  ASSERT_TRUE(desktop_cancel_update(*context));  // idle
  ASSERT_TRUE(desktop_download_update(context, std::nullopt));
  ASSERT_TRUE(events.wait_for_status("readyToInstall"));
  wait_task_done();
  // The finished download must survive the cancel: no new event, and the package still pending.
  const auto count = events.size();
  EXPECT_EQ(desktop_cancel_update(*context).value(), nullptr);
  EXPECT_EQ(events.size(), count);
  EXPECT_EQ(status(*context)["pending"], true);
}

TEST_F(UpdateFlowTest, AKeptDownloadIsReusedUnlessAnotherVersionIsAsked) {
  offer(make_package(5000));
  const auto context = make_context();
  ASSERT_TRUE(desktop_download_update(context, std::nullopt));
  ASSERT_TRUE(events.wait_for_status("readyToInstall"));
  wait_task_done();
  const auto requests = fixture.requests().size();
  const auto ready = events.all().back();

  // Asking for no version and asking for the kept one must behave alike. Each call repeats the
  // ready event once, and the count is checked without waiting because the event is sent before
  // the command returns.
  for (const std::optional<std::string>& asked : {std::optional<std::string>(), std::optional<std::string>("1.2.0")}) {
    const auto before = events.size();
    ASSERT_TRUE(desktop_download_update(context, asked));
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.all().back(), ready);
  }
  // Neither the feed nor the package was requested again.
  EXPECT_EQ(fixture.requests().size(), requests);

  ASSERT_TRUE(desktop_download_update(context, "1.3.0"));
  const auto checking = events.all().back();
  EXPECT_EQ(checking["status"], "checking");
  EXPECT_EQ(checking["version"], "1.3.0");
  // The kept 1.2.0 package is already given up in this first event, before the feed's answer is
  // known.
  EXPECT_EQ(checking["pending"], false);
  wait_task_done();
}

TEST_F(UpdateFlowTest, InstallStopsServicesInstallsAndRestarts) {
  const auto package = make_package(8000);
  offer(package);
  const auto context = make_context();
  ASSERT_TRUE(desktop_download_update(context, std::nullopt));
  ASSERT_TRUE(events.wait_for_status("readyToInstall"));
  wait_task_done();
  // Index of the first event that belongs to the install.
  const auto first = events.size();

  ASSERT_TRUE(desktop_install_update(context));
  ASSERT_TRUE(events.wait_for_status("installed"));
  wait_task_done();
  const auto all = events.all();
  // The install sends three events: installing without a message, installing with one, and
  // installed.
  ASSERT_EQ(all.size(), first + 3);
  EXPECT_EQ(all[first]["status"], "installing");
  EXPECT_EQ(all[first]["message"], nullptr);
  EXPECT_EQ(all[first + 1]["message"], "下载完成，正在安装更新。");
  EXPECT_EQ(all[first + 1]["pending"], false);
  EXPECT_EQ(all[first + 2]["message"], "更新已安装，Zuvi 将自动重启。");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(stale_kills, 1);
  EXPECT_EQ(stop_waits, 1);
  // The tray stays hidden after a success, since the restart takes over. After a failure it is
  // shown again.
  EXPECT_FALSE(tray_visible);
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(installer->installed_bytes, std::vector<std::uint8_t>(package.begin(), package.end()));
}

TEST_F(UpdateFlowTest, InstallWithoutADownloadRunsTheWholeSequence) {
  offer(make_package(8000));
  const auto context = make_context();
  ASSERT_TRUE(desktop_install_update(context));
  ASSERT_TRUE(events.wait_for_status("installed"));
  wait_task_done();
  std::vector<std::string> order;
  for (const auto& event : events.all()) {
    // Equal neighbours are merged, because downloading repeats for each chunk and installing is
    // sent twice. What remains is the order of the phases.
    if (order.empty() || order.back() != event["status"]) order.push_back(event["status"]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"checking", "downloading", "readyToInstall", "installing", "installed"}));
  EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdateFlowTest, AFailedInstallKeepsTheDownloadAndBringsTheServicesBack) {
  offer(make_package(8000));
  installer->failure = "disk full";
  const auto context = make_context();
  ASSERT_TRUE(desktop_install_update(context));
  ASSERT_TRUE(events.wait_for_status("error"));
  wait_task_done();
  // The event reports "error", while the status asked for afterwards says "readyToInstall" with
  // the same message. The listener learns of the failure, and the slot is ready for another
  // attempt with the kept package.
  EXPECT_EQ(events.all().back().dump(),
            R"({"status":"error","version":"1.2.0","downloaded":8000,"total":8000,"message":"安装更新失败: disk full","pending":true})");
  auto now = status(*context);
  EXPECT_EQ(now["status"], "readyToInstall");
  EXPECT_EQ(now["message"], "安装更新失败: disk full");
  EXPECT_EQ(now["pending"], true);
  EXPECT_TRUE(tray_visible);
  EXPECT_TRUE(services_running);
  EXPECT_EQ(relaunches, 0);

  // The kept download makes a retry possible without downloading again.
  const auto requests = fixture.requests().size();
  // The fake installer succeeds from here on, so the second attempt differs from the first in its
  // outcome alone.
  installer->failure.clear();
  ASSERT_TRUE(desktop_install_update(context));
  ASSERT_TRUE(events.wait_for_status("installed"));
  EXPECT_EQ(fixture.requests().size(), requests);
  // The installer lists the failed attempt too, which makes two entries.
  EXPECT_EQ(installer->installed_versions.size(), 2u);
}

TEST_F(UpdateFlowTest, AThrowingInstallerCountsAsAFailedInstall) {
  offer(make_package(2000));
  installer->failure = "boom";
  // The installer now throws instead of returning its failure. The message, the kept package and
  // the restored services must be the same either way.
  installer->throws = true;
  const auto context = make_context();
  ASSERT_TRUE(desktop_install_update(context));
  ASSERT_TRUE(events.wait_for_status("error"));
  wait_task_done();
  EXPECT_EQ(status(*context)["message"], "安装更新失败: boom");
  EXPECT_EQ(status(*context)["pending"], true);
  EXPECT_TRUE(services_running);
}

TEST_F(UpdateFlowTest, AnInstallCannotBeCancelled) {
  offer(make_package(4000));
  std::promise<void> release_install;
  // A shared future can be copied along with the lambda that captures it, which a plain future
  // can't.
  auto released = release_install.get_future().share();
  std::promise<void> entered;
  // The gate holds the install inside the installer until the test lets it go. The promise can be
  // set once, so the gate must run just once in this test.
  installer->gate = [&entered, released] {
    entered.set_value();
    released.wait();
  };
  const auto context = make_context();
  ASSERT_TRUE(desktop_install_update(context));
  // From here the installer has surely been reached, so the refusals below can't depend on timing.
  entered.get_future().wait();
  EXPECT_EQ(desktop_cancel_update(*context).error(), "更新正在安装，无法取消。");
  EXPECT_EQ(desktop_install_update(context).error(), "更新操作正在进行中。");
  EXPECT_EQ(status(*context)["status"], "installing");
  // This must come before the wait for "installed", which could otherwise not be met.
  release_install.set_value();
  ASSERT_TRUE(events.wait_for_status("installed"));
  wait_task_done();
}

TEST_F(UpdateFlowTest, PackagesAboveTheSizeLimitAreRefused) {
  // The limit is a third of the package size. With a length the excess can be seen from the
  // header, without one just from the bytes as they arrive, so both ways of serving are tried.
  config.max_package_bytes = 10'000;
  const auto package = make_package(30'000);
  const auto context = make_context();
  for (const auto mode : {UpdateFixture::Package::WithLength, UpdateFixture::Package::WithoutLength}) {
    offer(package, mode, 2000);
    const auto before = events.size();
    ASSERT_TRUE(desktop_download_update(context, std::nullopt));
    ASSERT_TRUE(events.wait_for([](const Json& e) { return e["status"] == "error"; }, before));
    wait_task_done();
    const std::string message = status(*context)["message"];
    EXPECT_TRUE(message.starts_with("下载更新失败: the update package")) << message;
    // No event may report more than the limit, so a chunk that would pass it must be refused
    // before it is counted as progress.
    for (const auto& event : events.all()) {
      if (event["downloaded"].is_number()) {
        EXPECT_LE(event["downloaded"].get<std::uint64_t>(), 10000u);
      }
    }
  }
}

TEST_F(UpdateFlowTest, ResetAbortsTheTaskAndKeepsTheLastValues) {
  offer(make_package(40 * 1024), UpdateFixture::Package::SlowDrip, 1024);
  const auto context = make_context();
  ASSERT_TRUE(desktop_download_update(context, std::nullopt));
  ASSERT_TRUE(events.wait_for([](const Json& e) { return e["status"] == "downloading" && e["downloaded"] > 0; }));
  reset_update_state(*context);
  const auto at_reset = events.size();
  // The generation is read after the first reset, so that the second can be measured against it.
  const auto generation = state.update_slot.get()->generation;
  auto now = status(*context);
  EXPECT_EQ(now["status"], "idle");
  // A reset makes the status idle but leaves the version and the byte count as they were, unlike a
  // cancel, which clears them.
  EXPECT_EQ(now["version"], "1.2.0");
  EXPECT_TRUE(now["downloaded"].is_number());
  // Long enough for the drip to send several more chunks, which would show up as events if the
  // task were still alive.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(events.size(), at_reset);
  // With no task left to abort, a reset still raises the generation by one and sends no event.
  reset_update_state(*context);
  EXPECT_EQ(state.update_slot.get()->generation, generation + 1);
  EXPECT_EQ(events.size(), at_reset);
}

TEST_F(UpdateFlowTest, APoisonedSlotAnswersUnavailable) {
  const auto context = make_context();
  // An exception leaving the callback marks the slot as poisoned. The commands below must then
  // answer with an error text and not throw.
  EXPECT_THROW((void)state.update_slot.with([](state::DesktopUpdateState&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  const std::string unavailable = "更新状态不可用，请稍后重试。";
  EXPECT_EQ(desktop_update_status(*context).error(), unavailable);
  EXPECT_EQ(desktop_download_update(context, std::nullopt).error(), unavailable);
  EXPECT_EQ(desktop_install_update(context).error(), unavailable);
  EXPECT_EQ(desktop_cancel_update(*context).error(), unavailable);
  reset_update_state(*context);  // never ends the process
}

}  // namespace
}  // namespace zuvi::update
