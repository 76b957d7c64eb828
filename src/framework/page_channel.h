#pragma once

#include <functional>
#include <string>

#include "framework/json.h"

namespace zuvi::framework {

// One message a page posted through the bridge's invoke transport, with where it came from as
// the backend knows it (never as the page claims it).
//
// `body` is the JSON text the bridge sends: {"cmd": string, "args": object, "key": string}.
// The backend does not interpret it: the invoke router parses and checks it.
struct PageMessage {
  std::string window_label;
  std::string web_view_label;
  std::string page_url;
  std::string body;
};

// Answers a page message: `ok` resolves the page's promise with `value`, otherwise it rejects
// with `value` (normally the error text as a JSON string). Call exactly once, from any thread;
// the backend hops to the main thread and drops the answer when the page is gone. The value
// keeps its key order all the way to the page.
using PageReply = std::function<void(bool ok, OutJson value)>;

// Installed by the application wiring (the invoke router); runs on the main thread.
using PageMessageHandler = std::function<void(PageMessage message, PageReply reply)>;

}  // namespace zuvi::framework
