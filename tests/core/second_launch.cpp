// A second launch as the shell makes it: forwards its arguments to the running instance and ends
// with 0, or reports that it would have become the running instance (exit code 3).
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "framework/single_instance.h"
#include "platform/headless/headless_event_loop.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  zuvi::framework::InstanceLaunch self;
  for (int i = 2; i < argc; ++i) self.args.emplace_back(argv[i]);
  self.cwd = std::filesystem::current_path().string();
  zuvi::platform::headless::HeadlessEventLoop loop;
  auto acquired = zuvi::framework::SingleInstance::acquire(argv[1], self, loop, [](auto) {});
  if (!acquired) {
    std::fprintf(stderr, "%s\n", acquired.error().message.c_str());
    return 1;
  }
  return std::holds_alternative<zuvi::framework::SingleInstance::Forwarded>(*acquired) ? 0 : 3;
}
