/*
 * Checks how the bundled Node runtime is copied into the user's home under a fingerprinted folder
 * name, and when the runtimes shipped with the shell count as installed. The Node tests build a
 * small fake installation in a temporary folder, call prepare_node_runtime, and then compare the
 * returned path and the target's contents, including after damage, a changed manifest and parallel
 * calls. The last test asks the lookup functions through a TestHost whose resource folder it fills
 * and then removes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "service_test_support.h"
#include "services/runtimes.h"

using namespace zuvi::services;
using namespace zuvi::services::testing;

namespace {

// Each entry's content carries its own name, so a copied file can be traced to its source.
// lib/extra.txt is written apart from the listed entries and shows that the whole tree is copied,
// not just those.
fs::path make_runtime(const fs::path& resource, const std::string& manifest) {
  const fs::path dir = resource / "node-runtime" / "current";
  write_file(dir / "zuvi-runtime.json", manifest);
  for (auto entry : kNodeRuntimeEntries) write_file(dir / std::string(entry), "content of " + std::string(entry));
  write_file(dir / "lib" / "extra.txt", "more");
  return dir;
}

// Sorted because directory_iterator gives no fixed order. Hidden names are included, so a staging
// folder left behind would show up.
std::vector<std::string> children_of(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& item : fs::directory_iterator(dir)) out.push_back(item.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(NodeRuntime, PreparesOnceAndFollowsTheFingerprint) {
  TempDir dir;
  const auto installed = make_runtime(dir.path() / "res", "{\"v\":1}");
  const auto target = dir.path() / "home" / "runtime" / "node";
  auto first = prepare_node_runtime(installed, target);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(first->filename().string().starts_with("bundled-"));
  // "bundled-" is 8 characters, and the fingerprint after it adds 16.
  EXPECT_EQ(first->filename().string().size(), 8u + 16u);
  EXPECT_EQ(read_file(*first / "lib" / "extra.txt"), "more");

  // A second preparation copies nothing.
  const auto stamp = fs::last_write_time(*first / "node");
  auto second = prepare_node_runtime(installed, target);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(fs::last_write_time(*first / "node"), stamp);

  // A changed manifest gives a new folder beside the old one.
  write_file(installed / "zuvi-runtime.json", "{\"v\":2}");
  auto third = prepare_node_runtime(installed, target);
  ASSERT_TRUE(third);
  EXPECT_NE(*third, *first);
  EXPECT_EQ(children_of(target).size(), 2u);
}

TEST(NodeRuntime, DamagedCopyIsRebuiltAndSwappedIn) {
  TempDir dir;
  const auto installed = make_runtime(dir.path() / "res", "m");
  const auto target = dir.path() / "node";
  auto prepared = prepare_node_runtime(installed, target);
  ASSERT_TRUE(prepared);
  // The manifest is unchanged, so the folder name stays the same and the existing folder must be
  // found incomplete and replaced in place.
  fs::remove(*prepared / "npm");
  auto again = prepare_node_runtime(installed, target);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, *prepared);
  EXPECT_EQ(read_file(*again / "npm"), "content of npm");
  EXPECT_EQ(children_of(target), std::vector<std::string>{prepared->filename().string()});
}

TEST(NodeRuntime, BadInstallationsFailWithWrappedTexts) {
  TempDir dir;
  // A manifest of blanks is treated like an empty one, since it cannot identify a runtime.
  const auto installed = make_runtime(dir.path() / "res", " \n ");
  const auto target = dir.path() / "node";
  auto blank = prepare_node_runtime(installed, target);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "prepare bundled Node " + installed.string() + " -> " + target.string() +
                                        ": empty runtime manifest: " + (installed / "zuvi-runtime.json").string());
  write_file(installed / "zuvi-runtime.json", "m");
  // The entry exists but has zero length, which counts as incomplete just as a missing one would.
  write_file(installed / "npx", "");
  auto empty_entry = prepare_node_runtime(installed, target);
  ASSERT_FALSE(empty_entry);
  EXPECT_NE(empty_entry.error().message.find("incomplete runtime entry: " + (installed / "npx").string()), std::string::npos);
}

TEST(NodeRuntime, RacingPreparationsEndInOneFolder) {
  TempDir dir;
  const auto installed = make_runtime(dir.path() / "res", "race");
  const auto target = dir.path() / "node";
  std::vector<std::thread> racers;
  // Each slot starts as a failure, so a result that was never written cannot pass. Every thread
  // writes its own element and is joined before the reading, so no lock is needed; i is captured
  // by value because the loop goes on changing it.
  std::vector<zuvi::framework::Result<fs::path>> results(4, zuvi::framework::fail(zuvi::framework::Error::internal("unset")));
  for (int i = 0; i < 4; ++i) racers.emplace_back([&, i] { results[i] = prepare_node_runtime(installed, target); });
  for (auto& racer : racers) racer.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, *results[0]);
  }
  EXPECT_EQ(children_of(target), std::vector<std::string>{results[0]->filename().string()});  // no staging left
}

TEST(InstalledRuntimes, BunNeedsItsExactRecordedSize) {
  TestHost t;
  EXPECT_EQ(installed_bun_runtime(*t.host), std::nullopt);
  write_file(t.shell_dir / "bun-runtime" / "bun", "12345");
  // The file holds 5 bytes. Only the integer 5 matches; 5.0, a negative number, the string "5" and
  // the wrong size 6 all make the runtime unusable.
  for (const auto& [manifest, used] : std::vector<std::pair<std::string, bool>>{
           {R"({"exeSize":5})", true}, {R"({"exeSize":5.0})", false}, {R"({"exeSize":-5})", false},
           {R"({"exeSize":"5"})", false}, {R"({"exeSize":6})", false}}) {
    write_file(t.shell_dir / "bun-runtime" / "zuvi-bun-runtime.json", manifest);
    EXPECT_EQ(installed_bun_runtime(*t.host).has_value(), used) << manifest;
  }
  // The bun file is still on disk, so nullopt here comes from the unset resource folder alone, and
  // each lookup must cope with that.
  t.host->resource_dir.reset();
  EXPECT_EQ(installed_bun_runtime(*t.host), std::nullopt);
  EXPECT_EQ(node_runtime_current_dir(*t.host), std::nullopt);
  EXPECT_EQ(installed_git_bash(*t.host), std::nullopt);
  EXPECT_EQ(installed_engine_assets_dir(*t.host), std::nullopt);
}
