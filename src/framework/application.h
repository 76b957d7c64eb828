#pragma once

#include <string>
#include <string_view>

#include "framework/event_bus.h"
#include "framework/event_loop.h"
#include "framework/notifier.h"
#include "framework/system_services.h"
#include "framework/tray.h"
#include "framework/window_manager.h"

namespace zuvi::framework {

// Everything a backend provides, in one place. Product code takes an `Application&` and never
// knows which backend runs (GTK for the real app, headless in tests).
//
// Thread rules: the accessors may be called from any thread; the objects they return state
// their own rules (windows, tray, clipboard and launcher are main-thread only).
class Application {
public:
  virtual ~Application() = default;

  virtual EventLoop& loop() = 0;
  virtual WindowManager& windows() = 0;
  virtual EventBus& events() = 0;
  virtual TrayManager& tray() = 0;
  virtual Notifier& notifier() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Launcher& launcher() = 0;
  virtual SystemSession& session() = 0;

  // Where application pages live, without a trailing slash: "zuvi-desktop://localhost", or the
  // development server's origin in a development build.
  virtual const std::string& app_origin() const = 0;

  // The per-process secret the bridge sends with every invoke; the invoke router refuses
  // messages without it. Embedded only in the bridge of app-origin top frames.
  virtual const std::string& invoke_key() const = 0;

  // Ends the application through the normal exit (run events ExitRequested, then Exit).
  void exit(int code) { loop().request_exit(code); }
};

// True when `url` is on `origin` ("scheme://host[:port]"): the origin followed by the end, "/",
// "?" or "#". Letter case of scheme and host is ignored.
bool is_on_origin(std::string_view url, std::string_view origin);

// An application page ("index.html?x", "/assets/a.js") made absolute on `origin`; absolute URLs
// (anything with a scheme) come back unchanged.
std::string resolve_app_url(std::string_view origin, std::string_view page);

}  // namespace zuvi::framework
