// WebDriver may drive the app only when the backend is started for it: the shared context then
// allows automation and the views it makes are marked as driven by automation.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/web_context.h"
#include "tests/platform/gtk_shell_fixture.h"
#include "tests/platform/gtk_test_support.h"

namespace zuvi::test {
namespace {

class GtkAutomation : public ::testing::TestWithParam<bool> {};

TEST_P(GtkAutomation, FollowsTheBackendSwitch) {
  const bool allowed = GetParam();
  allow_webkit_as_root();
  TempDir dir;
  MemoryAssets assets(std::map<std::string, std::string>{{"/index.html", "<!doctype html><p>page</p>"}});
  platform::gtk::GtkBackendOptions options;
  options.data_dir = dir.path() / "data";
  options.cache_dir = dir.path() / "cache";
  options.assets = &assets;
  options.watch_system_shutdown = false;
  options.allow_automation = allowed;
  auto backend = platform::gtk::GtkBackend::create(options);
  ASSERT_TRUE(backend) << backend.error().message;

  EXPECT_EQ(webkit_web_context_is_automation_allowed((*backend)->web_context().get()) == TRUE, allowed);
  framework::WindowOptions main;
  main.label = "main";
  auto window = (*backend)->windows().create_window(main);
  ASSERT_TRUE(window) << window.error().message;
  auto view = std::static_pointer_cast<platform::gtk::GtkWebViewImpl>((*window)->web_view());
  EXPECT_EQ(webkit_web_view_is_controlled_by_automation(WEBKIT_WEB_VIEW(view->widget())) == TRUE, allowed);
}

INSTANTIATE_TEST_SUITE_P(Switch, GtkAutomation, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Allowed" : "Off"; });

}  // namespace
}  // namespace zuvi::test
