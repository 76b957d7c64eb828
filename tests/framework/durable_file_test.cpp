// The one writer of stored files: a writer killed at any moment leaves the whole old or the whole
// new content, never a mix or an empty file, and the next write leaves no temporary file behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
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
  void TearDown() override {
    set_unnamed_temporaries_for_testing(true);
    fs::remove_all(folder);
  }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
  }

  fs::path folder;
};

constexpr std::size_t kContentBytes = 2 * 1024 * 1024;

// Version `n` of the stored file, as the writer (durable_writer.cpp) makes it: one letter
// repeated, so any mix of two versions shows.
std::string version(unsigned n) { return std::string(kContentBytes, static_cast<char>('a' + n % 26)); }

// One letter throughout: every byte equals the next one.
bool whole(const std::string& content) {
  return content.size() == kContentBytes && std::memcmp(content.data(), content.data() + 1, content.size() - 1) == 0;
}

// Starts the writer on `path` and waits until its first version is in place.
pid_t start_writer(const std::string& path, bool unnamed) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  const std::string bytes = std::to_string(kContentBytes);
  char* const argv[] = {const_cast<char*>(DURABLE_WRITER_PATH), const_cast<char*>(path.c_str()),
                        const_cast<char*>(bytes.c_str()), const_cast<char*>(unnamed ? "unnamed" : "named"), nullptr};
  pid_t writer = -1;
  const int spawned = ::posix_spawn(&writer, DURABLE_WRITER_PATH, &actions, nullptr, argv, ::environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  pollfd wait{ready[0], POLLIN, 0};
  char byte = 0;
  const bool started = spawned == 0 && ::poll(&wait, 1, 30'000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (spawned == 0 && !started) {
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
  return started ? writer : -1;
}

// Whether `writer` holds a file in `folder` open: its temporary file, named or not, while it
// writes, flushes and links it.
bool writing_into(pid_t writer, const fs::path& folder) {
  std::error_code error;
  const std::string inside = folder.string() + "/";
  for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(writer) / "fd", error)) {
    if (fs::read_symlink(fd.path(), error).string().starts_with(inside)) return true;
  }
  return false;
}

std::string stored(const std::string& path) { return read_at_most(path, kContentBytes).value_or(""); }

// A few rounds in the quick run; the slow run (ZUVI_DURABLE_CRASH_ROUNDS) kills hundreds of writers.
unsigned crash_rounds() {
  const char* text = std::getenv("ZUVI_DURABLE_CRASH_ROUNDS");
  const unsigned long rounds = text ? std::strtoul(text, nullptr, 10) : 0;
  return rounds > 0 ? static_cast<unsigned>(rounds) : 16;
}

TEST_F(DurableFileTest, AWriterKilledAtAnyMomentLeavesAWholeFileAndTheNextWriteNoTemporary) {
  const auto path = (folder / "settings.json").string();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 8000);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary files" : "named temporary files only");
    set_unnamed_temporaries_for_testing(unnamed);
    ASSERT_TRUE(replace_file_with(path, version(0)));
    int rounds_with_leftovers = 0;
    for (unsigned round = 1; round <= crash_rounds(); ++round) {
      const pid_t writer = start_writer(path, unnamed);
      ASSERT_GT(writer, 0) << "the writer did not start writing";
      if (round % 2 == 0) {
        // Inside a write: as soon as the writer holds its temporary file open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!writing_into(writer, folder) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      } else {
        // Any moment: inside a write, a flush, a rename or a clean-up, or between them. The pause
        // only picks the moment; nothing waits on it.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
      }
      ::kill(writer, SIGKILL);
      ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);

      const auto content = stored(path);
      ASSERT_TRUE(whole(content)) << "round " << round << ": " << content.size() << " bytes, not one whole version";
      if (names().size() > 1) ++rounds_with_leftovers;
      const std::string next = version(round);
      ASSERT_TRUE(replace_file_with(path, next));
      ASSERT_EQ(names(), std::set<std::string>{"settings.json"}) << "round " << round;
      ASSERT_TRUE(stored(path) == next) << "round " << round;
    }
    // Without unnamed files a killed write leaves its temporary file: the clean-up had work.
    if (!unnamed) {
      EXPECT_GT(rounds_with_leftovers, 0);
    }
  }
}

// Spawns a process that ends at once; its pid names a process that is gone.
pid_t pid_of_a_gone_process() {
  pid_t pid = -1;
  char* const argv[] = {const_cast<char*>("true"), nullptr};
  if (::posix_spawnp(&pid, "true", nullptr, nullptr, argv, ::environ) != 0) return -1;
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(DurableFileTest, AWriteRemovesOnlyTemporariesOfOurNamingWhoseProcessIsGone) {
  const std::string gone = std::to_string(pid_of_a_gone_process());
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  ASSERT_NE(gone, "-1");
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".settings.json." + gone + "-3-0badf00d.tmp", true},
      {".notes.txt." + gone + "-0-12345678.tmp", true},       // another target's
      {".settings.json." + self + "-9-abcdef01.tmp", true},   // our pid, but no write of ours
      {".settings.json." + alive + "-3-0badf00d.tmp", false},  // its writer still runs
      {".settings.json." + gone + "-3-0BADF00D.tmp", false},
      {".settings.json." + gone + "-3-0badf00.tmp", false},
      {".settings.json." + gone + "-x-0badf00d.tmp", false},
      {".settings.json." + gone + "-3-0badf00d.tmp.bak", false},
      {"settings.json." + gone + "-3-0badf00d.tmp", false},
      {"." + gone + "-3-0badf00d.tmp", false},
      {"user.tmp", false},
      {".hidden", false},
  };
  for (const auto& c : cases) std::ofstream(folder / c.name) << "x";
  // A link or a folder of our naming is no file of ours, and what a link points to stays too.
  const fs::path outside = folder / "outside.txt";
  std::ofstream(outside) << "the user's";
  fs::create_symlink(outside, folder / (".settings.json." + gone + "-4-0badf00d.tmp"));
  fs::create_directory(folder / (".settings.json." + gone + "-5-0badf00d.tmp"));

  ASSERT_TRUE(replace_file_with((folder / "settings.json").string(), "new"));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(folder / (".settings.json." + gone + "-4-0badf00d.tmp")));
  EXPECT_TRUE(fs::is_directory(folder / (".settings.json." + gone + "-5-0badf00d.tmp")));
  EXPECT_EQ(zuvi::test::read_file(outside), "the user's");
}

// Each write clears stale temporaries in its folder: it must never take one that another
// thread of this process is still writing.
TEST_F(DurableFileTest, WritersInOneProcessKeepEachOthersTemporaries) {
  set_unnamed_temporaries_for_testing(false);
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      const std::string path = (folder / ("file-" + std::to_string(t))).string();
      for (int n = 0; n < 60; ++n) {
        if (!replace_file_with(path, std::string(64 * 1024, static_cast<char>('a' + n % 26)))) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(names(), (std::set<std::string>{"file-0", "file-1", "file-2"}));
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
  EXPECT_EQ(names(), (std::set<std::string>{"link.txt", "real.txt"}));
}

}  // namespace
}  // namespace zuvi::framework
