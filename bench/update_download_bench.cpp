// The shell's resident memory while it downloads a 600 MB update, against the same process idle.
//
// A local HTTP server (python3's, a separate process, so its memory is not counted) serves a
// release feed and a 600 MB package signed with minisign's default mode for version 1.2.0. This
// process runs the shell's update subsystem (task runtime, update slot, updater, HTTP stream,
// signature check, download file) exactly as the shell wires it, starts `desktop_download_update`
// and samples its own VmRSS every 5 ms until the package is verified and kept. The idle figure is
// the same process with everything set up and one update check done (as the running shell has
// done at start-up, so the HTTP and TLS libraries are already loaded), before the download.
//
// Run: build/release/bench/update_download_bench [megabytes]   (needs python3 and minisign)
// Goal: peak / idle under 1.2.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "framework/base64.h"
#include "framework/task_runtime.h"
#include "state/runtime_state.h"
#include "update/minisign.h"
#include "update/update_check.h"
#include "update/update_context.h"
#include "update/update_download.h"
#include "update/update_slot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A package of `megabytes` MiB that does not compress to nothing.
void write_package(const fs::path& path, std::size_t megabytes) {
  std::string block(1 << 20, '\0');
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < megabytes; ++i) {
    for (std::size_t at = 0; at < block.size(); at += 8) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      std::memcpy(block.data() + at, &state, 8);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

zuvi::framework::Task<void> check_once(zuvi::update::UpdateContextPtr context, std::promise<void>& done) {
  (void)co_await zuvi::update::desktop_check_update(context);
  done.set_value();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 600;
  std::string pattern = (fs::temp_directory_path() / "zuvi-update-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const fs::path served = dir / "served";
  fs::create_directories(served);
  const std::string package_name = "zuvi-desktop-1.2.0-linux-x86_64.tar.gz";
  write_package(served / package_name, megabytes);
  if (run("minisign -G -W -p '" + (dir / "key.pub").string() + "' -s '" + (dir / "key.sec").string() +
          "' >/dev/null 2>&1") != 0 ||
      run("minisign -S -s '" + (dir / "key.sec").string() + "' -m '" + (served / package_name).string() +
          "' -t 'version:1.2.0 file:" + package_name + "' >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "minisign failed (is it installed?)\n");
    return 1;
  }
  const std::string signature_text = read_text(served / (package_name + ".minisig"));
  const std::string signature = zuvi::framework::base64_encode(signature_text);

  const std::uint16_t port = free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  nlohmann::json feed = {{"version", "1.2.0"},
                         {"platforms", {{"linux-x86_64", {{"url", base + "/" + package_name}, {"signature", signature}}}}}};
  std::ofstream(served / "feed.json") << feed.dump();

  const pid_t server = ::fork();
  if (server == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::execlp("python3", "python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", served.c_str(),
             std::to_string(port).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }

  zuvi::framework::TaskRuntime runtime{2, 4};
  zuvi::state::DesktopRuntimeState state;
  zuvi::update::UpdateHooks hooks;
  hooks.emit_event = [](const nlohmann::ordered_json&) {};
  hooks.development_profile = []() -> std::expected<bool, std::string> { return false; };
  zuvi::update::UpdaterConfig config;
  config.endpoints = {base + "/feed.json"};
  config.pubkey = read_text(dir / "key.pub");
  config.current_version = "1.1.7";
  config.request.proxy = "";
  config.download_dir = dir / "downloads";
  hooks.updater = config;
  auto context = std::make_shared<zuvi::update::UpdateContext>(runtime, state, std::move(hooks));

  // Wait for the server, then let the idle process settle.
  for (int i = 0; i < 200 && run("python3 -c 'import urllib.request as u; u.urlopen(\"" + base +
                                 "/feed.json\", timeout=1)' >/dev/null 2>&1") != 0;
       ++i) {
    std::this_thread::sleep_for(50ms);
  }
  {
    std::promise<void> checked;
    auto check = check_once(context, checked);
    runtime.spawn(std::move(check));
    checked.get_future().wait();
  }
  long idle = 0;
  for (int i = 0; i < 40; ++i) {
    idle = std::max(idle, resident_kib());
    std::this_thread::sleep_for(5ms);
  }

  const auto started = std::chrono::steady_clock::now();
  if (!zuvi::update::desktop_download_update(context, std::nullopt)) {
    std::fprintf(stderr, "the download did not start\n");
    return 1;
  }
  long peak = idle;
  std::string status;
  for (;;) {
    peak = std::max(peak, resident_kib());
    status = (*zuvi::update::desktop_update_status(*context))["status"];
    if (status == "readyToInstall" || status == "error") break;
    std::this_thread::sleep_for(5ms);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto final_status = *zuvi::update::desktop_update_status(*context);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  zuvi::update::reset_update_state(*context);
  runtime.shutdown();
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  if (status != "readyToInstall") {
    std::fprintf(stderr, "download failed: %s\n", final_status.dump().c_str());
    return 1;
  }
  std::printf("package           %zu MiB in %.2f s (%.0f MiB/s)\n", megabytes, seconds,
              static_cast<double>(megabytes) / seconds);
  std::printf("idle resident     %.1f MiB\n", idle / 1024.0);
  std::printf("peak resident     %.1f MiB during the download\n", peak / 1024.0);
  std::printf("peak / idle       %.3fx (goal < 1.2x); held in memory the package alone would be %.1fx\n",
              static_cast<double>(peak) / static_cast<double>(idle),
              (static_cast<double>(idle) + static_cast<double>(megabytes) * 1024.0) / static_cast<double>(idle));
  return 0;
}
