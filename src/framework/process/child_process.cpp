#include "framework/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "framework/process/pinned_process.h"

extern char** environ;

namespace zuvi::framework {
namespace {

constexpr std::size_t kMaxLineBytes = 1 << 20;  // a longer unterminated line is cut here

// Runs every fork on one thread that lives as long as the process. A child's death signal
// (PR_SET_PDEATHSIG) fires when the *thread* that forked it ends, and the threads that start
// services (start-up, watchdog restarts) come and go; forking on them would kill a service
// the moment its restarting thread finished.
class ForkThread {
public:
  static ForkThread& instance() {
    static ForkThread* thread = new ForkThread();  // never destroyed: it outlives every caller
    return *thread;
  }

  // Runs `job` on the fork thread and returns once it has run.
  void run(const std::function<void()>& job) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++queued_;
    jobs_.push_back(&job);
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_ >= ticket; });
  }

private:
  ForkThread() {
    std::thread([this] { loop(); }).detach();
  }

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !jobs_.empty(); });
      const auto* job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      (*job)();
      lock.lock();
      ++done_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<const std::function<void()>*> jobs_;
  std::uint64_t queued_ = 0;
  std::uint64_t done_ = 0;
};

// A pipe whose both ends are above the standard descriptors and close on exec.
bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int& fd : fds) {
    if (fd < 3) {
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      ::close(fd);
      fd = moved;
    }
  }
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return read_end.valid() && write_end.valid();
}

std::string find_on_path(const std::filesystem::path& program,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  const std::string text = program.string();
  if (text.find('/') != std::string::npos) return text;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& [name, value] : env) {
    if (name == "PATH") path = value;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
    const std::string candidate = dir + "/" + text;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return text;
}

// Only async-signal-safe calls from here to exec: the parent has other threads.
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp, const char* cwd,
                             int in_fd, int out_fd, int err_fd, int report_fd, pid_t parent, bool end_with_parent) {
  ::setsid();
  if (end_with_parent) {
    // A backstop for a shell that dies without its exit path (a crash, SIGKILL). The parent may
    // have died before this line: then the child has been handed to another process already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
  }
  struct sigaction defaults{};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &defaults, nullptr);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  auto fail = [&report_fd] {
    const int error = errno;
    (void)!::write(report_fd, &error, sizeof error);
    ::_exit(127);
  };
  if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) fail();
  if (cwd != nullptr && ::chdir(cwd) != 0) fail();
  // Keep only the standard descriptors and the failure report (moved to 3, closed by exec).
  if (report_fd != 3) {
    if (::dup2(report_fd, 3) < 0) fail();
    report_fd = 3;
  }
  ::fcntl(3, F_SETFD, FD_CLOEXEC);
  ::close_range(4, ~0U, 0);
  ::execve(program, argv, envp);
  fail();
  ::_exit(127);
}

}  // namespace

// Reads the child's output into lines and reaps it; owns its own descriptors so it outlives
// the handle.
struct ChildWatcher {
  UniqueFd out;
  UniqueFd err;
  UniqueFd pidfd;
  std::shared_ptr<ProcessEvents> events;
  std::shared_ptr<std::atomic<bool>> reaped;
  std::string out_partial;
  std::string err_partial;

  void emit_lines(std::string& partial, bool is_err, bool flush) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t newline = partial.find('\n', start);
      if (newline == std::string::npos) break;
      push_line(partial.substr(start, newline - start), is_err);
      start = newline + 1;
    }
    partial.erase(0, start);
    if (partial.size() >= kMaxLineBytes || (flush && !partial.empty())) {
      push_line(std::move(partial), is_err);
      partial.clear();
    }
  }

  void push_line(std::string line, bool is_err) {
    if (is_err) {
      events->push(StderrLine{std::move(line)});
    } else {
      events->push(StdoutLine{std::move(line)});
    }
  }

  // Reads what is available; returns false at end of file or on a read failure.
  bool read_some(UniqueFd& fd, std::string& partial, bool is_err) {
    std::array<char, 65536> buffer;
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got > 0) {
      partial.append(buffer.data(), static_cast<std::size_t>(got));
      emit_lines(partial, is_err, false);
      return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got < 0) events->push(ProcessError{fmt::format("read from child failed: {}", std::strerror(errno))});
    emit_lines(partial, is_err, true);
    fd.reset();
    return false;
  }

  // After the child has ended, take only what is already buffered: a grandchild may keep the
  // pipes open for as long as it lives.
  void drain(UniqueFd& fd, std::string& partial, bool is_err) {
    if (!fd.valid()) return;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    for (;;) {
      std::array<char, 65536> buffer;
      const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
      if (got > 0) {
        partial.append(buffer.data(), static_cast<std::size_t>(got));
        emit_lines(partial, is_err, false);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    emit_lines(partial, is_err, true);
    fd.reset();
  }

  void run() {
    bool child_ended = false;
    while (!child_ended) {
      std::array<pollfd, 3> fds{};
      nfds_t count = 0;
      int out_index = -1;
      int err_index = -1;
      if (out.valid()) {
        out_index = static_cast<int>(count);
        fds[count++] = {out.get(), POLLIN, 0};
      }
      if (err.valid()) {
        err_index = static_cast<int>(count);
        fds[count++] = {err.get(), POLLIN, 0};
      }
      const int pid_index = static_cast<int>(count);
      fds[count++] = {pidfd.get(), POLLIN, 0};
      if (::poll(fds.data(), count, -1) < 0) {
        if (errno == EINTR) continue;
        events->push(ProcessError{fmt::format("watching child failed: {}", std::strerror(errno))});
        break;
      }
      if (out_index >= 0 && fds[out_index].revents != 0) read_some(out, out_partial, false);
      if (err_index >= 0 && fds[err_index].revents != 0) read_some(err, err_partial, true);
      if (fds[pid_index].revents != 0) child_ended = true;
    }
    drain(out, out_partial, false);
    drain(err, err_partial, true);

    ProcessTerminated end;
    siginfo_t info{};
    int waited;
    do {
      waited = ::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED);
    } while (waited < 0 && errno == EINTR);
    reaped->store(true);
    if (waited == 0) {
      if (info.si_code == CLD_EXITED) {
        end.code = info.si_status;
      } else {
        end.signal = info.si_status;
      }
    } else {
      events->push(ProcessError{fmt::format("waiting for child failed: {}", std::strerror(errno))});
    }
    events->push(end);
    events->finish();
  }
};

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidfd, std::shared_ptr<std::atomic<bool>> reaped)
    : pid_(pid), pidfd_(std::move(pidfd)), reaped_(std::move(reaped)) {}

ChildProcess::~ChildProcess() = default;

bool ChildProcess::exited() const {
  if (reaped_->load()) return true;
  pollfd fd{pidfd_.get(), POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

bool ChildProcess::send_signal(int signal) const {
  // An ended child takes no signal, reaped or not: a zombie would accept one and make a kill of
  // a process that had already gone look like a success.
  if (exited()) return false;
  return send_pidfd_signal(pidfd_.get(), signal);
}

std::vector<std::pair<std::string, std::string>> current_environment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return out;
}

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Result<SpawnedChild> ChildProcess::spawn(const SpawnOptions& options) {
  ignore_sigpipe();
  auto env = options.base_environment ? *options.base_environment : current_environment();
  for (const auto& [name, value] : options.added_environment) {
    bool replaced = false;
    for (auto& entry : env) {
      if (entry.first == name) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced) env.emplace_back(name, value);
  }
  const std::string program = find_on_path(options.program, env);

  // Everything the child needs is prepared before fork: after it only system calls run.
  std::vector<std::string> env_text;
  env_text.reserve(env.size());
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_text{program};
  arg_text.insert(arg_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& text : arg_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  const std::string cwd = options.working_dir ? options.working_dir->string() : std::string();

  UniqueFd in_read, in_write, out_read, out_write, err_read, err_write, report_read, report_write;
  if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write) || !make_pipe(err_read, err_write) ||
      !make_pipe(report_read, report_write)) {
    return fail(Error::io(fmt::format("failed to create pipes for {}: {}", program, std::strerror(errno))));
  }

  const pid_t parent = ::getpid();
  pid_t pid = -1;
  int fork_error = 0;
  ForkThread::instance().run([&] {
    pid = ::fork();
    if (pid == 0) {
      exec_child(program.c_str(), argv.data(), envp.data(), options.working_dir ? cwd.c_str() : nullptr,
                 in_read.get(), out_write.get(), err_write.get(), report_write.get(), parent,
                 options.end_with_parent);
    }
    fork_error = errno;
  });
  if (pid < 0) return fail(Error::io(fmt::format("failed to spawn {}: {}", program, std::strerror(fork_error))));
  in_read.reset();
  out_write.reset();
  err_write.reset();
  report_write.reset();

  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    ::waitpid(pid, nullptr, 0);
    return fail(Error::io(fmt::format("failed to spawn {}: {}", program, std::strerror(child_errno))));
  }

  UniqueFd pidfd(open_pidfd(pid));
  if (!pidfd.valid()) {
    // Without a pidfd the child cannot be watched safely; it is ended and reaped at once.
    const int error = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return fail(Error::io(fmt::format("failed to watch {}: {}", program, std::strerror(error))));
  }
  UniqueFd watcher_pidfd(::fcntl(pidfd.get(), F_DUPFD_CLOEXEC, 3));

  auto events = std::make_shared<ProcessEvents>();
  auto reaped = std::make_shared<std::atomic<bool>>(false);
  auto watcher = std::make_shared<ChildWatcher>();
  watcher->out = std::move(out_read);
  watcher->err = std::move(err_read);
  watcher->pidfd = std::move(watcher_pidfd);
  watcher->events = events;
  watcher->reaped = reaped;
  std::thread([watcher] { watcher->run(); }).detach();

  SpawnedChild spawned;
  spawned.process = std::shared_ptr<ChildProcess>(new ChildProcess(pid, std::move(pidfd), reaped));
  spawned.stdin_write = std::move(in_write);
  spawned.events = std::move(events);
  return spawned;
}

}  // namespace zuvi::framework
