/*
 * Builds a GTK backend for each test, keeping its data in a temporary folder and serving pages
 * from memory. A page's invoke call goes from the window manager's message handler to the router
 * and on to dispatch(), which files what pages report under the window's label. Tests then pump
 * the main loop until the report they need is there. The router is built on the backend, so SetUp
 * creates the backend first and TearDown drops it last. A derived fixture that overrides SetUp
 * calls this one before using either.
 */
#pragma once

// A running GTK backend with the real invoke router, a stand-in dispatcher and a small access
// rule, for tests that load pages through the real app scheme.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/ipc/ipc_router.h"
#include "framework/plugins/event_plugin.h"
#include "framework/plugins/window_plugin.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_manager.h"
#include "tests/platform/gtk_test_support.h"

namespace zuvi::test {

// WebKit's sandbox cannot start as root; only then is it switched off.
inline void allow_webkit_as_root() {
  if (::geteuid() == 0) ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
}

// App pages may call anything but the window group's set_size; other pages nothing.
class TestAccess final : public framework::ipc::CommandAccess {
public:
  // The origin is checked first, so a page that is not local is refused even test_report.
  bool allows(std::string_view cmd, const framework::ipc::CallSite& site) const override {
    if (site.origin != framework::ipc::CallOrigin::Local) return false;
    return cmd != "plugin:window|set_size";
  }
};

class ShellFixture : public ::testing::Test {
protected:
  explicit ShellFixture(std::map<std::string, std::string> pages) : assets_(std::move(pages)) {}

  void SetUp() override {
    allow_webkit_as_root();
    platform::gtk::GtkBackendOptions options;
    options.data_dir = dir_.path() / "data";
    options.cache_dir = dir_.path() / "cache";
    // Passed by pointer, so assets_ has to outlive the backend.
    options.assets = &assets_;
    options.dev_server_origin = dev_server_origin_;
    options.watch_system_shutdown = false;
    options.permission_answer_timeout = permission_timeout_;
    options.open_externally = [this](const std::string& url) { opened_.push_back(url); };
    // A download an app page starts would otherwise open the real (modal) save dialog.
    options.choose_download_path = [this](GtkWindow*, const std::string& name,
                                          std::function<void(std::optional<std::filesystem::path>)> answer) {
      download_dialogs_.push_back(name);
      answer(std::nullopt);
    };
    auto created = platform::gtk::GtkBackend::create(options);
    // A failure here ends SetUp with backend_ and router_ null; GoogleTest then skips the test
    // body but still runs TearDown.
    ASSERT_TRUE(created) << created.error().message;
    backend_ = std::move(*created);
    router_ = std::make_unique<framework::ipc::IpcRouter>(backend_->loop(), backend_->invoke_key(),
                                                          std::vector<std::string>{backend_->app_origin()},
                                                          std::make_shared<TestAccess>());
    framework::plugins::install_event_plugin(*router_, backend_->events());
    framework::plugins::install_window_plugin(*router_, backend_->windows());
    // A derived fixture may set its own dispatcher after this and forward to dispatch() to keep
    // the reports working.
    router_->set_dispatcher([this](framework::ipc::InvokeCall& call) { return dispatch(call); });
    backend_->windows().set_page_message_handler(
        [this](framework::PageMessage message, framework::PageReply reply) {
          // router_ is used unchecked, so the main loop must not run between the two resets in
          // TearDown.
          router_->handle_page_message(std::move(message), std::move(reply));
        });
    backend_->windows().set_page_load_handler([this](framework::WebView& view, const framework::PageLoadEvent& event) {
      if (event.stage == framework::PageLoadStage::Finished) ++finished_loads_[view.label()];
    });
  }

  void TearDown() override {
    // Resetting an empty pointer does nothing, so a test may already have dropped both itself.
    router_.reset();
    backend_.reset();
  }

  bool dispatch(framework::ipc::InvokeCall& call) {
    // Recorded before any match, so commands that end up returning false are listed too.
    dispatched_.push_back(call.message.cmd);
    if (call.message.cmd == "test_report") {
      const auto& args = call.message.args;
      // A page in window "main" reporting "ready" fills "main/ready". A repeated name overwrites
      // the old value, so a test waiting for a fresh report erases the key first.
      reports_[call.message.window_label + "/" + args.value("name", "")] = args.value("value", nlohmann::json());
      call.responder.resolve();
      return true;
    }
    if (call.message.cmd == "desktop_runtime_info") {
      call.responder.resolve({{"daemonUrl", "http://127.0.0.1:23478"}, {"engineUrl", "http://127.0.0.1:5231"}});
      return true;
    }
    return false;
  }

  // Returns without waiting for the page to load; a failure marks the test failed and gives null.
  std::shared_ptr<framework::Window> open(const std::string& label, const std::string& url) {
    framework::WindowOptions options;
    options.label = label;
    options.url = url;
    options.size = {640, 480};
    options.decorations = false;
    options.background = {5, 5, 8, 255};
    auto window = backend_->windows().create_window(options);
    EXPECT_TRUE(window) << (window ? "" : window.error().message);
    return window ? *window : nullptr;
  }

  WebKitWebView* view_of(const std::string& label) {
    auto view = std::static_pointer_cast<platform::gtk::GtkWebViewImpl>(backend_->windows().get_web_view(label));
    return view ? WEBKIT_WEB_VIEW(view->widget()) : nullptr;
  }

  bool has_report(const std::string& key) { return reports_.contains(key); }
  // A key already present ends the wait at once. Reading a missing key with reports_[key] inserts
  // it, which would satisfy a later wait.
  bool wait_report(const std::string& key) { return pump_until([&] { return has_report(key); }); }

  // Declared first and so destroyed last: the folder is removed after the members that use it.
  TempDir dir_;
  MemoryAssets assets_;
  std::optional<std::string> dev_server_origin_;  // set before SetUp: pages come from there
  std::chrono::milliseconds permission_timeout_{30000};  // set before SetUp
  std::unique_ptr<platform::gtk::GtkBackend> backend_;
  std::unique_ptr<framework::ipc::IpcRouter> router_;
  std::map<std::string, nlohmann::json> reports_;
  std::vector<std::string> dispatched_;
  std::vector<std::string> opened_;
  std::vector<std::string> download_dialogs_;  // names the save dialog was asked for; all cancelled
  std::map<std::string, int> finished_loads_;
};

}  // namespace zuvi::test
