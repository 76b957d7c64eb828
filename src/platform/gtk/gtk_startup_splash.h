#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "framework/ipc/ipc_router.h"

namespace zuvi::platform::gtk {

class GtkWindowManager;

// How long a splash view may take to load its page, and then to say it ended (the page's own
// limit is 10 s from its load): the backstop for a page that never loads or never reports.
inline constexpr std::chrono::milliseconds kSplashViewLimit{15000};

// The start-up splash played in a view of its own, laid over the asking window's page: the
// page's "plugin:startup-splash|show" ({clip}) opens splash.html?clip=… from the app origin in
// a web view on the shared context (so it shares the page's storage) but with a web process of
// its own, which ends with the view, taking the clip's media stack with it. The call is answered
// when the splash is over: true once the view's page said "plugin:startup-splash|ended" or the
// time limit passed, false when the view could not be shown or its web process died (the page
// then plays the clip itself). A new document in the page, or its window closing, closes the
// view (answering true: the page that asked is gone). One splash per window; main thread only.
class GtkStartupSplash {
public:
  explicit GtkStartupSplash(GtkWindowManager& windows, std::chrono::milliseconds limit = kSplashViewLimit);
  ~GtkStartupSplash();
  GtkStartupSplash(const GtkStartupSplash&) = delete;
  GtkStartupSplash& operator=(const GtkStartupSplash&) = delete;

  // The command group's hook (see `framework::ipc::PluginCommandHook`).
  bool handle(std::string_view command, framework::ipc::InvokeCall& call);

  // Whether a splash view covers the window now.
  bool showing(std::string_view window_label) const;

private:
  struct Splash;

  void show(framework::ipc::InvokeCall& call);
  void ended(framework::ipc::InvokeCall& call);
  // (Re)starts the splash's time limit from now.
  void arm_limit(Splash& splash, const std::string& window_label);
  // Answers the page that asked and closes the view (on the next turn of the loop: this may
  // run inside one of the view's own signals).
  void finish(const std::string& window_label, std::uint64_t id, bool shown);
  static gboolean close_finished(gpointer self);

  GtkWindowManager& windows_;
  std::chrono::milliseconds limit_;
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::unique_ptr<Splash>, std::less<>> splashes_;
  std::vector<std::unique_ptr<Splash>> finished_;
  unsigned close_source_ = 0;
};

// Installs the "startup-splash" command group on the router; the object lives with the hook.
void install_startup_splash_plugin(framework::ipc::IpcRouter& router, GtkWindowManager& windows);

}  // namespace zuvi::platform::gtk
