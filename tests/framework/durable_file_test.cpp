// The one writer of stored files: a writer killed at any moment leaves the whole old or the whole
// new content, never a mix or an empty file.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "framework/durable_file.h"
#include "tests/support/test_files.h"

namespace zuvi::framework {
namespace {

namespace fs = std::filesystem;

class DurableFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A process kill (unlike a power cut) loses nothing the kernel holds, so memory-backed
    // storage shows the same faults without a disk flush per round.
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "zuvi-durable-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

constexpr std::size_t kContentBytes = 64 * 1024;

// Version `n` of the stored file, as the writer (durable_writer.cpp) makes it: one letter
// repeated, so any mix of two versions shows.
std::string version(unsigned n) { return std::string(kContentBytes, static_cast<char>('a' + n % 26)); }

bool whole(const std::string& content) {
  return content.size() == kContentBytes && content.find_first_not_of(content.front()) == std::string::npos;
}

TEST_F(DurableFileTest, AWriterKilledAtAnyMomentLeavesAWholeOldOrNewFile) {
  const auto path = (folder / "settings.json").string();
  ASSERT_TRUE(replace_file_with(path, version(0)));
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 4000);
  for (int round = 0; round < 200; ++round) {
    pid_t writer = -1;
    char* const argv[] = {const_cast<char*>(DURABLE_WRITER_PATH), const_cast<char*>(path.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&writer, DURABLE_WRITER_PATH, nullptr, nullptr, argv, ::environ), 0);
    // The point of the pause is a random moment for the kill, not waiting for anything.
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    const auto content = zuvi::test::read_file(path);
    ASSERT_TRUE(whole(content)) << "round " << round << ": " << content.size() << " bytes, not one whole version";
  }
}

TEST_F(DurableFileTest, KeepsTheModeAndFollowsALink) {
  const auto real = folder / "real.txt";
  ASSERT_TRUE(replace_file_with(real.string(), "one", {.mode = 0600}));
  fs::create_symlink(real, folder / "link.txt");
  ASSERT_TRUE(replace_file_with((folder / "link.txt").string(), "two"));
  EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
  EXPECT_EQ(zuvi::test::read_file(real), "two");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing but the two names is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace zuvi::framework
