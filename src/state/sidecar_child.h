#pragma once

#include <memory>
#include <utility>

namespace zuvi::framework {
class ChildProcess;  // defined by the process layer of the framework
}

namespace zuvi::state {

// Owns the write end of a started service's standard input; dropping it closes the pipe.
class StdinPipe {
public:
  StdinPipe() = default;
  explicit StdinPipe(int fd) : fd_(fd) {}
  StdinPipe(StdinPipe&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  StdinPipe& operator=(StdinPipe&& other) noexcept;
  StdinPipe(const StdinPipe&) = delete;
  StdinPipe& operator=(const StdinPipe&) = delete;
  ~StdinPipe() { close(); }

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close();

private:
  int fd_ = -1;
};

// A started local service: its shared child-process handle and the write end of its standard
// input. It leaves its slot only by being taken; the process itself is killed by process id.
struct SidecarChild {
  std::shared_ptr<framework::ChildProcess> process;
  StdinPipe stdin_pipe;
};

}  // namespace zuvi::state
