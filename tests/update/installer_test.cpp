/*
 * Runs the installer against a throwaway installation on disk and checks the folders and the link
 * it leaves. The fixture builds one version folder and a `current` link; archive packs files into
 * gzip tar bytes, package_file writes them outside the installation, and install unpacks them as a
 * new version folder and repoints the link. Results are judged by the link target and, in most
 * tests, by the exact list of entries in the root, so a leftover temporary folder fails them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "update/installer.h"
#include "tests/support/test_files.h"

namespace zuvi::update {
namespace {

namespace fs = std::filesystem;

using zuvi::test::read_file;

// A temporary installation: root/zuvi-1.1.7/zuvi-desktop with root/current -> zuvi-1.1.7.
class InstallerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart, and the removal below clears what
    // an earlier run with the same id may have left.
    root = fs::temp_directory_path() / ("zuvi-install-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "zuvi-1.1.7");
    std::ofstream(root / "zuvi-1.1.7" / "zuvi-desktop") << "old";
    // The target is relative to the link's own folder, so read_symlink yields the bare folder name
    // that the tests compare.
    fs::create_directory_symlink("zuvi-1.1.7", root / "current");
  }
  void TearDown() override {
    fs::remove_all(root);
    // The package lies beside the root, so removing the root does not reach it.
    fs::remove(downloaded());
  }

  // The package as the download leaves it: a file outside the installation.
  fs::path downloaded() const { return root.parent_path() / (root.filename().string() + ".part"); }
  fs::path package_file(const std::string& bytes) const {
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // its path is returned. Each call overwrites the same file.
    std::ofstream(downloaded(), std::ios::binary | std::ios::trunc) << bytes;
    return downloaded();
  }

  // A gzip tar archive of `files` (name -> content), made with the system's tar.
  std::string archive(const std::vector<std::pair<std::string, std::string>>& files) {
    // Kept beside the root, not in it, so that entries() does not see it.
    const auto source = root.parent_path() / (root.filename().string() + "-src");
    fs::remove_all(source);
    fs::create_directories(source);
    for (const auto& [name, content] : files) {
      fs::create_directories((source / name).parent_path());
      std::ofstream(source / name) << content;
    }
    const auto out = source.string() + ".tar.gz";
    const auto command = "tar -czf '" + out + "' -C '" + source.string() + "' .";
    // An ASSERT would return without a value, which does not compile in a function that returns a
    // string.
    EXPECT_EQ(std::system(command.c_str()), 0);
    auto bytes = read_file(out);
    fs::remove_all(source);
    fs::remove(out);
    return bytes;
  }

  state::UpdateRelease release(std::string version = "1.2.0") {
    state::UpdateRelease r;
    r.version = std::move(version);
    return r;
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before tests compare them
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
};

TEST_F(InstallerTest, UnpacksBesideTheCurrentVersionAndSwapsTheLink) {
  const auto layout = detect_install_layout(root / "zuvi-1.1.7" / "zuvi-desktop");
  ASSERT_TRUE(layout) << layout.error().message;
  SymlinkSwapInstaller installer(*layout);
  const auto package = archive({{"zuvi-desktop", "new"}, {"resources/app.txt", "assets"}});
  const auto installed = installer.install(release(), package_file(package));
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(fs::read_symlink(root / "current"), "zuvi-1.2.0");
  // The layout was detected before the update, yet its relaunch path reads the new file.
  EXPECT_EQ(read_file(layout->relaunch_path()), "new");
  EXPECT_EQ(read_file(root / "current" / "resources" / "app.txt"), "assets");
  EXPECT_EQ(read_file(root / "zuvi-1.1.7" / "zuvi-desktop"), "old") << "the previous version stays for a rollback";
  EXPECT_EQ(entries(), (std::vector<std::string>{"current", "zuvi-1.1.7", "zuvi-1.2.0"})) << "no temporary leftovers";
}

TEST_F(InstallerTest, OnlyTheCurrentAndTheNewestOtherVersionAreKept) {
  // Versions compare by number, so 1.1.10 is newer than 1.1.9 and is the one kept. 1.1.7 stays
  // because `current` points to it, although both are newer. Names that are not "zuvi-" plus a
  // version, such as zuvi-latest, the staging folder and notes, are left alone.
  for (const char* folder : {"zuvi-1.0.0", "zuvi-1.1.9", "zuvi-1.1.10", "zuvi-latest", ".zuvi-1.3.0.99.staging", "notes"}) {
    fs::create_directories(root / folder);
  }
  const auto layout = detect_install_layout(root / "zuvi-1.1.7" / "zuvi-desktop");
  ASSERT_TRUE(layout) << layout.error().message;
  auto removed = prune_old_versions(*layout);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"zuvi-1.0.0", "zuvi-1.1.9"}));
  EXPECT_EQ(entries(), (std::vector<std::string>{".zuvi-1.3.0.99.staging", "current", "notes", "zuvi-1.1.10", "zuvi-1.1.7",
                                                 "zuvi-latest"}));
}

TEST_F(InstallerTest, AFailureLeavesTheInstallationAsItWas) {
  SymlinkSwapInstaller installer({.root = root});
  // The two version cases reuse this good package, so only the version can be the reason for their
  // refusal.
  const auto valid = archive({{"zuvi-desktop", "new"}});
  struct Case {
    const char* name;
    state::UpdateRelease release;
    std::string package;
  };
  const Case cases[] = {
      {"not an archive", release(), "PK\x03\x04 zip bytes"},
      {"corrupt gzip", release(), std::string("\x1f\x8b") + "garbage"},
      {"no executable inside", release(), archive({{"readme.txt", "hello"}})},
      {"version that escapes the folder", release("../../evil"), valid},
      {"the version in use", release("1.1.7"), valid},
  };
  // The rows share one installer and one root without a reset, so each refusal must leave the
  // folder exactly as the next row expects it.
  for (const auto& c : cases) {
    EXPECT_FALSE(installer.install(c.release, package_file(c.package))) << c.name;
    EXPECT_EQ(fs::read_symlink(root / "current"), "zuvi-1.1.7") << c.name;
    EXPECT_EQ(entries(), (std::vector<std::string>{"current", "zuvi-1.1.7"})) << c.name;
  }
}

TEST_F(InstallerTest, OnlyALinkedInstallationCanBeUpdatedInPlace) {
  // The root has its `current` link in both checks, so the link's presence alone does not make a
  // folder below it updatable.
  fs::create_directories(root / "build");
  EXPECT_FALSE(detect_install_layout(root / "build" / "zuvi-desktop"));
  EXPECT_TRUE(detect_install_layout(root / "zuvi-1.1.7" / "zuvi-desktop"));
}

}  // namespace
}  // namespace zuvi::update
