/*
 * Runs a real probe program as an installed application and checks how it restarts itself after
 * installing a package. SetUp lays out a temporary installation, package() builds the archive, and
 * run_installed() starts the probe and waits for it to end. The test and the probe share no
 * memory: arguments go in, and an exit status and text files in the report directory come out. The
 * files are therefore read after the exit status has been checked.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

extern char** environ;

namespace zuvi::update {
namespace {

namespace fs = std::filesystem;
using zuvi::test::read_file;

// A temporary installation root/zuvi-1.0.0 with root/current naming it, holding the probe as
// its zuvi-desktop, and a package of version 2.0.0 holding the probe too.
class RelaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep parallel runs and the tests of one run out of each
    // other's directories. The remove_all below clears leftovers when a process id comes round
    // again.
    base = fs::temp_directory_path() / ("zuvi-relaunch-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    root = base / "install";
    report = base / "report";
    fs::create_directories(root / "zuvi-1.0.0");
    fs::create_directories(report);
    fs::copy_file(RELAUNCH_PROBE_PATH, root / "zuvi-1.0.0" / "zuvi-desktop");
    // The link target is relative, so it resolves inside root, and read_symlink gives back the
    // bare directory name and not a full path.
    fs::create_directory_symlink("zuvi-1.0.0", root / "current");
  }
  void TearDown() override { fs::remove_all(base); }

  // The package: the probe as zuvi-desktop with the given permissions.
  fs::path package(fs::perms mode) {
    const auto source = base / "package";
    fs::create_directories(source);
    fs::copy_file(RELAUNCH_PROBE_PATH, source / "zuvi-desktop");
    // The mode must be set before tar runs, because the archive records it. This is how a package
    // without the execute bit is made.
    fs::permissions(source / "zuvi-desktop", mode);
    const auto out = base / "zuvi-2.0.0.tar.gz";
    const auto command = "tar -czf '" + out.string() + "' -C '" + source.string() + "' .";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }

  // Starts the installed version through `current`, as the desktop entry does; its exit status.
  int run_installed(const fs::path& package_path) {
    const std::string program = (root / "current" / "zuvi-desktop").string();
    std::vector<std::string> args{program, package_path.string(), report.string(), "zuvi://open/1"};
    // These pointers refer into the strings of args, so args must stay unchanged until the spawn.
    // The null pointer at the end is how the child finds the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // A probe killed by a signal gives -1, which can't be mistaken for the exit statuses 0 and 1
    // that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    const auto text = read_file(file);
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find('\n', at);
      // Without a final newline, end is npos and substr clips to the rest. "a\nb" gives "a" and
      // "b", and "a\n" gives just "a".
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }

  fs::path base, root, report;
};

TEST_F(RelaunchTest, TheRestartAfterAnInstallRunsTheNewVersionThroughCurrent) {
  ASSERT_EQ(run_installed(package(fs::perms::owner_all)), 0) << read_file(report / "failed");
  EXPECT_EQ(fs::read_symlink(root / "current"), "zuvi-2.0.0");
  EXPECT_TRUE(fs::exists(root / "zuvi-1.0.0" / "zuvi-desktop")) << "the previous version is kept";
  const auto relaunched = lines(report / "relaunched");
  ASSERT_EQ(relaunched.size(), 6u) << read_file(report / "relaunched");
  EXPECT_EQ(relaunched[0], lines(report / "started").at(0)) << "the same process, restarted in place";
  // Entry 1 is the resolved path and entry 2 the path through the link. Checking both shows that
  // current was followed and that it already led to the new version.
  EXPECT_EQ(fs::path(relaunched[1]), fs::canonical(root / "zuvi-2.0.0" / "zuvi-desktop"));
  EXPECT_EQ(relaunched[2], (root / "current" / "zuvi-desktop").string()) << "started again through current";
  EXPECT_EQ(relaunched[5], "zuvi://open/1") << "with the arguments it was started with";
}

TEST_F(RelaunchTest, ARestartThatCannotRunTheNewVersionSaysSoAndBringsTheShellBack) {
  // Installed, but the new executable cannot be run.
  ASSERT_EQ(run_installed(package(fs::perms::owner_read | fs::perms::owner_write)), 1);
  EXPECT_FALSE(fs::exists(report / "relaunched"));
  const auto failed = lines(report / "failed");
  ASSERT_EQ(failed.size(), 3u) << read_file(report / "failed");
  EXPECT_NE(failed[0].find(R"("status":"error","version":"2.0.0")"), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("更新已安装，但 Zuvi 未能自动重启，请手动重新打开: "), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("Permission denied"), std::string::npos) << failed[0];
  EXPECT_EQ(failed[1], "tray shown");
  EXPECT_EQ(failed[2], "services restarted");
}

}  // namespace
}  // namespace zuvi::update
