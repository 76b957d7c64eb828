#include "services/service_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/process/child_process.h"

namespace zuvi::services {

void ServiceHost::out(std::string_view text) const {
  if (console_out) {
    console_out(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void ServiceHost::err(std::string_view text) const {
  if (console_err) {
    console_err(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

void ServiceHost::send(const std::string& event, const nlohmann::ordered_json& payload) const {
  if (!emit) return;
  try {
    emit(event, payload);
  } catch (...) {
    // A failed emit is ignored by every sender.
  }
}

std::uint64_t ServiceHost::now_ms() const {
  const std::int64_t now = clock->wall_ms();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

bool ServiceHost::sleep_for(milliseconds duration) {
  std::unique_lock lock(wait_mutex_);
  wait_changed_.wait_for(lock, duration, [&] { return stopped_ || state->quitting.load(); });
  return !(stopped_ || state->quitting.load());
}

void ServiceHost::stop_waits() {
  {
    std::lock_guard lock(wait_mutex_);
    stopped_ = true;
  }
  wait_changed_.notify_all();
}

void ServiceHost::notify_quitting() {
  { std::lock_guard lock(wait_mutex_); }
  wait_changed_.notify_all();
}

namespace {

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::shared_ptr<ServiceHost> make_process_host() {
  auto host = std::make_shared<ServiceHost>();
  host->env_raw = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  host->env_text = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || !valid_utf8(value)) return std::nullopt;
    return std::string(value);
  };
  host->child_environment = [] { return framework::current_environment(); };
  host->working_dir = []() -> std::optional<std::filesystem::path> {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    return cwd;
  };
  host->home_dir = [] { return std::optional<std::filesystem::path>(); };
  char self[4096];
  const ssize_t got = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (got > 0) {
    self[got] = '\0';
    host->shell_dir = std::filesystem::path(self).parent_path();
    host->resource_dir = host->shell_dir;
  }
  return host;
}

}  // namespace zuvi::services
