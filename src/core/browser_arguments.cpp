/*
 * Decides which command-line switches a browser window gets. Environment flags are read as on, off
 * or undecided, which lets one variable fall back to another. The composer then appends the chosen
 * switches and the proxy arguments to the window's own, changing the caller's value in place. It
 * does not look for switches already present, so a second call on the same value appends them
 * again.
 */
#include "core/browser_arguments.h"

#include <fmt/format.h>

#include "framework/ascii_text.h"
#include "state/process_env.h"
#include "state/unicode_text.h"

namespace zuvi::core {

namespace {

bool is_blank(std::string_view text) { return state::trim_unicode_whitespace(text).empty(); }

// Keeps leading whitespace. The end is found by pointer distance, which needs the trimmed view to
// point into the same text: "  a " gives offset 2 plus size 1, so the first 3 characters stay.
std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = state::trim_unicode_whitespace(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

EnvFlag parse_env_flag(const std::optional<std::string>& value) {
  if (!value) return EnvFlag::Undecided;
  const std::string_view text = state::trim_unicode_whitespace(*value);
  if (text == "1" || framework::ascii_iequals(text, "true")) return EnvFlag::On;
  if (text == "0" || framework::ascii_iequals(text, "false")) return EnvFlag::Off;
  return EnvFlag::Undecided;
}

EnvFlag env_flag(const char* variable) { return parse_env_flag(state::env_text(variable)); }

bool anti_throttling_enabled() {
  const EnvFlag flag = env_flag("ZUVI_WEBVIEW_ANTI_THROTTLING");
  // An explicit off wins here even when the debug runtime variable is on.
  if (flag != EnvFlag::Undecided) return flag == EnvFlag::On;
  return env_flag("ZUVI_APP_DEBUG_RUNTIME") == EnvFlag::On;
}

std::optional<std::string> compose_window_browser_arguments(
    const std::optional<std::string>& proxy_arguments, std::optional<std::string>& window_arguments,
    bool anti_throttling) {
  const std::string switches =
      anti_throttling ? fmt::format("{} {}", kAntiThrottlingSwitches, kMediaSwitch) : std::string(kMediaSwitch);
  std::string extra;
  for (const std::string* part : {&switches, proxy_arguments ? &*proxy_arguments : nullptr}) {
    if (part == nullptr || is_blank(*part)) continue;
    if (!extra.empty()) extra += ' ';
    extra += *part;
  }
  if (extra.empty()) return window_arguments;

  // The defaults stand in only for arguments that are not set. Arguments that are set but blank
  // give an empty base, so the result is the added switches alone.
  const std::string base(trim_end(window_arguments ? std::string_view(*window_arguments)
                                                   : kDefaultMainBrowserArguments));
  window_arguments = base.empty() ? extra : fmt::format("{} {}", base, extra);
  return window_arguments;
}

}  // namespace zuvi::core
