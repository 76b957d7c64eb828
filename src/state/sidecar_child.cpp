/*
 * Moves and closes a pipe descriptor so that one object at a time owns it, with -1 for none.
 */
#include "state/sidecar_child.h"

#include <unistd.h>

namespace zuvi::state {

StdinPipe& StdinPipe::operator=(StdinPipe&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void StdinPipe::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace zuvi::state
