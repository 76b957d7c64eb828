#include "update/update_wiring.h"

#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "state/env_profile.h"
#include "update/update_messages.h"

namespace zuvi::update {

namespace {

constexpr const char* kArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "i686";
#elif defined(__arm__)
    "armv7";
#else
    "unknown";
#endif

// Installs into the installation found when the shell started. After the switch the running
// folder is no longer the one `current` names, so nothing may work the layout out again then.
class RunningInstallationInstaller final : public UpdateInstaller {
public:
  explicit RunningInstallationInstaller(framework::Result<LinuxInstallLayout> layout) : layout_(std::move(layout)) {}
  framework::Result<void> install(const state::UpdateRelease& release, const std::filesystem::path& package) override {
    if (!layout_) return framework::fail(layout_.error());
    return SymlinkSwapInstaller(*layout_).install(release, package);
  }

private:
  framework::Result<LinuxInstallLayout> layout_;
};

// This process's own arguments, the program name first.
std::vector<std::string> own_arguments() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\0', start);
    arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace

UpdaterConfig make_updater_config(std::string endpoint, std::string pubkey, std::string version) {
  UpdaterConfig config;
  config.endpoints = {std::move(endpoint)};
  config.pubkey = std::move(pubkey);
  config.current_version = std::move(version);
  config.target = "linux";
  config.arch = kArch;
  return config;
}

UpdateHooks shell_update_hooks(state::DesktopRuntimeState& state, framework::EventBus& events) {
  UpdateHooks hooks;
  hooks.emit_event = [&events](const nlohmann::ordered_json& payload) {
    (void)events.emit(std::string(kUpdateEvent), nlohmann::json::parse(payload.dump()));
  };
  hooks.development_profile = [&state]() -> std::expected<bool, std::string> {
    const auto profile = state::current_env_profile(state);
    if (!profile) return std::unexpected(profile.error());
    return profile->is_dev();
  };
  hooks.shell_version = [] { return state::resolve_app_version(); };
  return hooks;
}

framework::Result<LinuxInstallLayout> running_install_layout() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return framework::fail(framework::Error::io("cannot find the running executable: " + error.message()));
  return detect_install_layout(executable);
}

std::shared_ptr<UpdateInstaller> installation_installer(framework::Result<LinuxInstallLayout> layout) {
  return std::make_shared<RunningInstallationInstaller>(std::move(layout));
}

framework::Error relaunch_as(const std::filesystem::path& program) {
  auto arguments = own_arguments();
  if (arguments.empty()) arguments.push_back(program.string());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The new version starts clean: no descriptor of this one leaks into it (a leaked socket
  // would hold a port or the single-instance address), and signals are as at a fresh start.
  // All of this is harmless should the exec fail.
  (void)::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::execv(program.c_str(), argv.data());
  const int failure = errno;
  ::signal(SIGPIPE, SIG_IGN);
  return framework::Error::io(fmt::format("{}: {}", program.string(), std::strerror(failure)));
}

}  // namespace zuvi::update
