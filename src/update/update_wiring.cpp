#include "update/update_wiring.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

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

framework::Result<LinuxInstallLayout> running_layout() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return framework::fail(framework::Error::io("cannot find the running executable: " + error.message()));
  return detect_install_layout(executable);
}

class RunningInstallationInstaller final : public UpdateInstaller {
public:
  framework::Result<void> install(const state::UpdateRelease& release, const std::filesystem::path& package) override {
    auto layout = running_layout();
    if (!layout) return framework::fail(layout.error());
    return SymlinkSwapInstaller(*layout).install(release, package);
  }
};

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
  hooks.installer = running_installation_installer();
  return hooks;
}

std::shared_ptr<UpdateInstaller> running_installation_installer() {
  return std::make_shared<RunningInstallationInstaller>();
}

void relaunch_installed_application() {
  const auto layout = running_layout();
  if (!layout) {
    std::fprintf(stderr, "[zuvi-desktop] restart after update failed: %s\n", layout.error().message.c_str());
    return;
  }
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\0', start);
    arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const auto program = layout->relaunch_path().string();
  if (arguments.empty()) arguments.push_back(program);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "[zuvi-desktop] restart after update failed: %s\n", std::strerror(errno));
}

}  // namespace zuvi::update
