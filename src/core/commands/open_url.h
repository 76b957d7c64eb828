#pragma once

#include <expected>
#include <string>

namespace zuvi::core {

// What `desktop_open_url` may hand to the system launcher: local paths (absolute, or file: URLs)
// that exist, turned into a file URI, and the links `framework::check_system_link` lets through
// (http, https, mailto). A runnable file (exec bit, .desktop, AppImage, ELF, script) is never
// handed over: its folder is, so the file manager shows it. A mailto: link keeps its
// recipients, subject, body, cc and bcc only. Everything else is refused with a clear error
// text, so a page can never make the launcher run a program, open an unknown scheme or read an
// option-like argument.
std::expected<std::string, std::string> launchable_uri(const std::string& url);

}  // namespace zuvi::core
