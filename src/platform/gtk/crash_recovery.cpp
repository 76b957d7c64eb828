/*
 * Chooses between reloading and an error page after a crash, and builds that page as one
 * self-contained HTML string. The choice rests on the time of the last crash that was answered
 * with a reload.
 */
#include "platform/gtk/crash_recovery.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace zuvi::platform::gtk {

// With a window of 60 s, crashes at 0 s and 30 s give Reload, then ShowErrorPage. That clears the
// time, so a crash at 40 s reloads again. A gap of exactly 60 s counts as a new first crash.
CrashRecovery::Action CrashRecovery::on_crash(Clock::time_point now) {
  const bool again = last_crash_ && now - *last_crash_ < window_;
  if (again) {
    last_crash_.reset();
    return Action::ShowErrorPage;
  }
  last_crash_ = now;
  return Action::Reload;
}

std::string crash_error_page(const std::string& url, const std::string& reason) {
  // The URL reaches the page only as a JSON string literal inside the script, with "<" escaped
  // so it cannot end the script element; the reason only as escaped text.
  std::string target = nlohmann::json(url).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  for (std::size_t at = target.find('<'); at != std::string::npos; at = target.find('<', at)) {
    target.replace(at, 1, "\\u003c");
  }
  gchar* escaped = g_markup_escape_text(reason.c_str(), -1);
  const std::string why = escaped;
  g_free(escaped);
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>Zuvi</title><style>
html,body{height:100%;margin:0;background:#050508;color:#e6e6ea;font:15px system-ui,sans-serif}
body{display:flex;align-items:center;justify-content:center}
main{max-width:28rem;text-align:center;padding:2rem}
h1{font-size:1.25rem;font-weight:600;margin:0 0 .75rem}
p{color:#a0a0aa;margin:0 0 1.5rem;line-height:1.5}
button{font:inherit;padding:.5rem 1.5rem;border-radius:.5rem;border:1px solid #b668ff;background:#b668ff;color:#050508;cursor:pointer}
</style></head><body><main><h1>页面意外停止运行 · The page stopped unexpectedly</h1>
<p id="zuvi-crash-reason">)" +
         why + R"(</p><button id="zuvi-crash-reload" type="button">重新加载 · Reload</button></main>
<script>document.getElementById("zuvi-crash-reload").addEventListener("click",function(){location.replace()" +
         target + R"();});</script></body></html>)";
}

}  // namespace zuvi::platform::gtk
