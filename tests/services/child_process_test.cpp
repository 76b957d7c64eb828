/*
 * Starts real programs through ChildProcess::spawn and checks their output events, exit reports,
 * environment, descriptors and lifetime. A spawn yields a process handle, an event stream and the
 * write end of the child's stdin, and the tests drop some of these while still using the others.
 * Events are drained until the stream ends and turned into short strings, so a whole run can be
 * compared as one list.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <variant>

#include "framework/process/child_process.h"
#include "service_test_support.h"

using namespace zuvi::framework;
using namespace zuvi::services::testing;

namespace {

// Short waits of 100 ms let the loop recheck the deadline, so a stream that never ends yields a
// short list and a failed comparison instead of a hang. The limit can be overrun by up to one such
// wait.
std::vector<ProcessEvent> collect_all(ProcessEvents& events, std::chrono::milliseconds limit = 5000ms) {
  std::vector<ProcessEvent> out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!events.ended() && std::chrono::steady_clock::now() < deadline) {
    if (auto event = events.next_blocking(100ms)) out.push_back(std::move(*event));
  }
  return out;
}

// An end event reads "end:code/signal", with a dash for the part that is absent: "end:7/-" is exit
// code 7 and "end:-/9" is death by signal 9.
std::string describe(const ProcessEvent& event) {
  if (auto* line = std::get_if<StdoutLine>(&event)) return "out:" + line->bytes;
  if (auto* line = std::get_if<StderrLine>(&event)) return "err:" + line->bytes;
  if (auto* error = std::get_if<ProcessError>(&event)) return "error:" + error->message;
  const auto& end = std::get<ProcessTerminated>(event);
  return "end:" + (end.code ? std::to_string(*end.code) : "-") + "/" + (end.signal ? std::to_string(*end.signal) : "-");
}

}  // namespace

TEST(ChildProcess, LinesAndTerminationArriveInOrder) {
  SpawnOptions options;
  options.program = "/bin/sh";
  // stdout and stderr are separate streams, so the pause keeps "three" from being read ahead of
  // "two". "three" has no newline, which checks that an unfinished last line is still delivered,
  // and before the termination event.
  options.args = {"-c", "echo one; echo two >&2; sleep 0.05; printf 'three'; exit 7"};
  auto spawned = ChildProcess::spawn(options);
  ASSERT_TRUE(spawned) << spawned.error().message;
  std::vector<std::string> seen;
  for (const auto& event : collect_all(*spawned->events)) seen.push_back(describe(event));
  EXPECT_EQ(seen, (std::vector<std::string>{"out:one", "err:two", "out:three", "end:7/-"}));
  EXPECT_TRUE(spawned->process->exited());
  // After the exit the system may give the pid to another process, so the handle must refuse to
  // signal it.
  EXPECT_FALSE(spawned->process->send_signal(SIGKILL));
}

TEST(ChildProcess, SignalDeathReportsTheSignal) {
  SpawnOptions options;
  options.program = "sleep";  // looked up on the child's PATH
  options.args = {"30"};
  auto spawned = ChildProcess::spawn(options);
  ASSERT_TRUE(spawned);
  EXPECT_TRUE(spawned->process->send_signal(SIGTERM));
  const auto seen = collect_all(*spawned->events);
  ASSERT_FALSE(seen.empty());
  // 15 is SIGTERM. Only the last event is compared, as termination must close the stream.
  EXPECT_EQ(describe(seen.back()), "end:-/15");
}

TEST(ChildProcess, EnvironmentFolderSessionAndNoInheritedDescriptors) {
  TempDir dir;
  // A descriptor of ours without close-on-exec must not reach the child.
  const int leaked = ::open("/dev/null", O_RDONLY);
  SpawnOptions options;
  options.program = "/bin/sh";
  // The fields are the added variable, the base variable, the working folder, the number of open
  // descriptors, the session id (field 6 of /proc stat) and the shell's own pid. $$ stays the
  // outer shell's pid inside $(...), so equal last fields mean the child leads its own session.
  options.args = {"-c", "echo \"$ZUVI_X|$KEEP|$(pwd)|$(ls /proc/self/fd | wc -l)|$(cut -d' ' -f6 /proc/$$/stat)|$$\""};
  options.working_dir = dir.path();
  // A given base environment replaces the inherited one, so PATH has to be listed for the shell to
  // find ls, wc and cut.
  options.base_environment = std::vector<std::pair<std::string, std::string>>{{"KEEP", "k"}, {"PATH", "/usr/bin:/bin"}};
  // The name appears twice and the later value wins, hence the 2 in the expected line.
  options.added_environment = {{"ZUVI_X", "1"}, {"ZUVI_X", "2"}};
  auto spawned = ChildProcess::spawn(options);
  ::close(leaked);
  ASSERT_TRUE(spawned);
  const auto seen = collect_all(*spawned->events);
  ASSERT_GE(seen.size(), 2u);
  const std::string line = std::get<StdoutLine>(seen[0]).bytes;
  const std::string pid = std::to_string(spawned->process->pid());
  // ls sees 0, 1, 2 and its own directory descriptor: four entries.
  EXPECT_EQ(line, "2|k|" + dir.path().string() + "|4|" + pid + "|" + pid);
}

TEST(ChildProcess, DroppingTheHandleClosesStdinAndLeavesTheChildRunning) {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "read line; echo got:$line; sleep 30"};
  auto spawned = ChildProcess::spawn(options);
  ASSERT_TRUE(spawned);
  const pid_t pid = spawned->process->pid();
  const std::string input = "hello\n";
  // The line is written before the pipe is closed, so the child's read gets it in full even though
  // the write end goes away straight after.
  ASSERT_EQ(::write(spawned->stdin_write.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // The stream is held separately because it has to keep working once the process handle is gone.
  auto events = spawned->events;
  spawned->stdin_write.reset();
  spawned->process.reset();
  auto first = events->next_blocking(3000ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(describe(*first), "out:got:hello");
  // Signal 0 delivers nothing and only tests whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);  // still running
  ::kill(pid, SIGKILL);
  const auto rest = collect_all(*events);
  ASSERT_FALSE(rest.empty());
  // The termination is still reported although no process handle is left, so whatever waits for
  // the child must not depend on that handle.
  EXPECT_EQ(describe(rest.back()), "end:-/9");
}

TEST(ChildProcess, MissingProgramIsAnError) {
  SpawnOptions options;
  options.program = "/nonexistent/zuvi-engine";
  // The failure to start comes back from spawn itself and not later as an event, so callers can
  // tell it apart from a program that ran and failed.
  auto spawned = ChildProcess::spawn(options);
  ASSERT_FALSE(spawned);
  EXPECT_NE(spawned.error().message.find("No such file or directory"), std::string::npos);
}

// A child's death signal follows the thread that forked it; services are started from threads
// that end (the start-up thread, watchdog restarts), and must outlive them.
TEST(ChildProcess, OutlivesTheThreadThatStartedIt) {
  // Declared outside the thread so that the child's handles survive it. Otherwise stdin would
  // close with the thread and the child would end for that reason.
  std::optional<SpawnedChild> spawned;
  std::thread starter([&] {
    auto started = ChildProcess::spawn(SpawnOptions{"/bin/sh", {"-c", "read line; echo got:$line"}, {}, {}, {}});
    if (started) spawned = std::move(*started);
  });
  starter.join();
  ASSERT_TRUE(spawned);
  // Give a death signal, had one been armed for the ended thread, its chance to land first.
  std::this_thread::sleep_for(50ms);
  const std::string input = "still here\n";
  ASSERT_EQ(::write(spawned->stdin_write.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
  const auto events = collect_all(*spawned->events);
  // Exactly one line and one normal exit: a child killed along with its starter would show a
  // signal instead and never echo the input.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(describe(events[0]), "out:got:still here");
  EXPECT_EQ(describe(events[1]), "end:0/-");
}
