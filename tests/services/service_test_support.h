/*
 * Lets supervision code run for real while its surroundings come from memory: the host's callbacks
 * answer environment, folder and profile questions from TestHost's members and collect output
 * under one mutex. A test installs a fake executable with a JSON script beside it, runs code on
 * the host, then reads the outcome through the accessors. Teardown relies on order: services are
 * stopped and waited for first, then the tasks end, and the folder goes last.
 */
#pragma once

// Shared fixture pieces for the supervision tests: a per-test install folder with fake service
// executables, a host whose console and events are captured, and small waiting helpers.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/process/proc_snapshot.h"
#include "framework/task_runtime.h"
#include "services/process_tree.h"
#include "services/service_host.h"
#include "state/runtime_state.h"
#include "tests/support/test_files.h"

namespace zuvi::services::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests the condition before the clock, so it runs at least once even with a zero limit, and once
// more after the last sleep. A slow condition is not interrupted and can overrun the limit.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A fresh folder under the temporary folder, removed with the object.
class TempDir {
public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "zuvi-svc-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of the statement, so a process started
  // next can read the full text.
  std::ofstream(path, std::ios::binary) << text;
}

using zuvi::test::read_file;

// Copies the fake sidecar into `folder` under `name` and scripts it with `control`.
inline fs::path install_fake(const fs::path& folder, const std::string& name, const nlohmann::json& control) {
  fs::create_directories(folder);
  const fs::path target = folder / name;
  fs::copy_file(FAKE_SIDECAR_PATH, target, fs::copy_options::overwrite_existing);
  // The suffix is appended to the full file name: "zuvi-daemon" is scripted by
  // "zuvi-daemon.fixture.json" in the same folder.
  write_file(fs::path(target.string() + ".fixture.json"), control.dump());
  return target;
}

// Replaces the whole script of a fake already installed; settings from the earlier script are not
// merged in.
inline void script_fake(const fs::path& exe, const nlohmann::json& control) {
  write_file(fs::path(exe.string() + ".fixture.json"), control.dump());
}

// A host over a temporary shell folder and home folder, with console lines and events captured.
struct TestHost {
  // Declared first and so destroyed last, after the host, tasks and state that work with paths
  // below it.
  TempDir root;
  fs::path shell_dir;
  fs::path home;
  state::DesktopRuntimeState state;
  std::unique_ptr<framework::TaskRuntime> tasks = std::make_unique<framework::TaskRuntime>(2, 16);
  std::shared_ptr<ServiceHost> host = std::make_shared<ServiceHost>();
  std::vector<std::pair<std::string, std::string>> env{{"PATH", "/usr/bin:/bin"}};  // what the shell "sees"

  // Mutable so that the const readers can lock it; the callbacks may run on a thread other than
  // the test's.
  mutable std::mutex mutex;
  std::string out_text;
  std::string err_text;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;

  TestHost() {
    shell_dir = root.path() / "shell";
    home = root.path() / "home";
    fs::create_directories(shell_dir);
    fs::create_directories(home);
    host->state = &state;
    host->tasks = tasks.get();
    host->shell_dir = shell_dir;
    host->resource_dir = shell_dir;
    host->app_data_dir = root.path() / "appdata";
    host->dev_source_dir = root.path() / "src" / "a" / "b" / "c";
    // The callbacks capture this, so the TestHost has to outlive any use of its host, even through
    // another shared_ptr.
    host->console_out = [this](std::string_view text) {
      std::lock_guard lock(mutex);
      out_text += text;
    };
    host->console_err = [this](std::string_view text) {
      std::lock_guard lock(mutex);
      err_text += text;
    };
    host->emit = [this](const std::string& name, const nlohmann::ordered_json& payload) {
      std::lock_guard lock(mutex);
      events.emplace_back(name, payload);
    };
    host->env_text = [this](const char* name) { return lookup(name); };
    host->env_raw = [this](const char* name) { return lookup(name); };
    // Works on a copy, so the fallback PATH reaches children without appearing in env. An entry
    // with an empty PATH counts as present and is kept.
    host->child_environment = [this] {
      EnvPairs pairs = env;
      bool has_path = false;
      for (const auto& entry : pairs) has_path = has_path || entry.first == "PATH";
      if (!has_path) pairs.emplace_back("PATH", "/usr/bin:/bin");
      return pairs;
    };
    host->home_dir = [this] { return std::optional<fs::path>(home); };
    host->working_dir = [this] { return std::optional<fs::path>(root.path()); };
    host->profile_from_var = [] {
      ServiceProfile profile;
      profile.name = "stable";
      profile.account_base_url = "https://account.example.test";
      profile.server_base_url = "https://server.example.test";
      profile.marketplace_url = "https://market.example.test";
      profile.registry_url = "https://registry.example.test";
      profile.friends_realm = std::string("zuvi-prod");
      return std::expected<ServiceProfile, std::string>(profile);
    };
    // Short limits keep failing paths quick. A test that needs another value changes host->timings
    // after construction, as the readiness test does with its 300 ms deadline.
    ServiceTimings fast;
    fast.readiness_deadline = 3000ms;
    fast.readiness_pause = 50ms;
    fast.readiness_probe_timeout = 300ms;
    fast.liveness_period = 100ms;
    fast.liveness_probe_timeout = 200ms;
    fast.wait_for_port_attempts = 40;
    fast.wait_for_port_pause = 50ms;
    fast.occupant_probe_timeout = 300ms;
    fast.release_wait = 1000ms;
    fast.release_pause = 20ms;
    host->timings = fast;
  }

  ~TestHost() {
    // Set before the first service is stopped, so code that checks the flag when a child ends
    // already sees a shutdown.
    state.quitting = true;
    // End every service this test started, so none outlives it.
    stop_local_services(*host);
    // Waits for the processes to go while their folder still exists; it is removed only when root
    // is destroyed.
    wait_until([&] { return !runs_from(root.path()); }, 3000ms);
    host->stop_waits();
    tasks->shutdown();
  }

  static bool runs_from(const fs::path& folder) {
    for (const auto& entry : framework::list_processes()) {
      // A zombie has an empty executable path and so does not match, which keeps an unreaped child
      // from holding up the teardown.
      if (entry.exe_path.starts_with(folder.string())) return true;
    }
    return false;
  }

  // Returns nullopt only for a name that is absent; a variable set to an empty string comes back
  // as an empty string.
  std::optional<std::string> lookup(const char* name) const {
    for (const auto& [key, value] : env) {
      if (key == name) return value;
    }
    return std::nullopt;
  }

  // Overwrites an existing entry in place because lookup returns the first match, and an appended
  // duplicate would stay hidden. The callbacks read env at call time, so the change shows from the
  // next query on.
  void set_env(const std::string& name, const std::string& value) {
    for (auto& entry : env) {
      if (entry.first == name) {
        entry.second = value;
        return;
      }
    }
    env.emplace_back(name, value);
  }

  std::string out() const {
    std::lock_guard lock(mutex);
    return out_text;
  }
  std::string err() const {
    std::lock_guard lock(mutex);
    return err_text;
  }
  // Matches the name exactly and returns copies in the order they were emitted, so callers hold no
  // lock while checking them.
  std::vector<nlohmann::ordered_json> events_named(const std::string& name) const {
    std::lock_guard lock(mutex);
    std::vector<nlohmann::ordered_json> out;
    for (const auto& [event, payload] : events) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }
  // The name must belong to a service that has a slot, since the lookup result is dereferenced
  // unchecked.
  state::ServiceStatusSlot slot(std::string_view name) {
    return state::status_slot_for(state, name)->get().value();
  }
};

inline std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  // Moves on by one character after a hit, so overlapping matches count: "aa" is found twice in
  // "aaa".
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

}  // namespace zuvi::services::testing
