#pragma once

#include "framework/json.h"
#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace zuvi::framework::ipc {

// One call of a command by a page, as a backend hands it to the router.
struct InvokeMessage {
  std::string cmd;             // command name, e.g. "desktop_runtime_info" or "plugin:window|minimize"
  nlohmann::json args;         // the argument object (anything else reads as "no keys")
  std::string key;             // the invoke key the page's bridge was given
  std::string window_label;    // label of the calling window ("main", "popout:…")
  std::string webview_label;   // label of the calling web view
  std::string page_url;        // URL of the calling page, used to tell app pages from others
};

// What a call answers: a JSON value, or one error text that rejects the page's promise.
using InvokeResult = std::expected<OutJson, std::string>;

// Where a call came from: the application's own pages, or any other page.
enum class CallOrigin { Local, Remote };

// The framework's refusal and not-found texts; the page reads them as the rejection value.
std::string not_allowed_message(std::string_view cmd);
std::string not_found_message(std::string_view cmd);

}  // namespace zuvi::framework::ipc
