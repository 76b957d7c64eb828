/*
 * Each change first saves the variable's prior state, and the destructor replays what was saved.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets or clears environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ScopedEnv& set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
  }
  ScopedEnv& unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
    return *this;
  }

private:
  void remember(const std::string& name) {
    // Only the first change to a name records it: after set A=1, then A=2, the value from before
    // both returns.
    if (saved_.contains(name)) return;
    const char* old = std::getenv(name.c_str());
    // Copied because a later setenv may invalidate getenv's pointer.
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  // nullopt means the variable was unset, distinct from empty.
  std::map<std::string, std::optional<std::string>> saved_;
};
