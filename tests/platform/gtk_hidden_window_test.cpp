// An app window hidden in the tray keeps its page's timers running: the timer scheduler's
// chained 30 s tick and its 5 s lease heartbeat must not be throttled while the main window is
// parked, or a hidden leader would hold the lease without running anything.
#include <chrono>

#include "tests/platform/gtk_shell_fixture.h"

namespace zuvi::test {
namespace {

// The interval counts; its first beat sets the 30 s timeout from inside a timer callback, as
// the scheduler chains its ticks.
const char* kTimerPage = R"(<!doctype html><body><script>
const report = (name, value) => window.__ZUVI_SHELL__.core.invoke('test_report', {name, value});
window.startTimers = () => {
  let beats = 0;
  setInterval(() => {
    beats += 1;
    report('beats', beats);
    if (beats !== 1) return;
    const set = performance.now();
    setTimeout(() => report('chained', {elapsed: performance.now() - set, beats, visibility: document.visibilityState}), 30000);
  }, 5000);
  return document.visibilityState;
};
report('ready', true);
</script></body>)";

class GtkHiddenWindow : public ShellFixture {
protected:
  GtkHiddenWindow() : ShellFixture({{"/index.html", kTimerPage}}) {}
};

TEST_F(GtkHiddenWindow, TimersOfAHiddenAppWindowKeepTheirPace) {
  auto main = open("main", "index.html");
  ASSERT_TRUE(main);
  ASSERT_TRUE(wait_report("main/ready"));
  ASSERT_TRUE(main->hide());
  ASSERT_TRUE(pump_until([&] { return eval_js(view_of("main"), "document.visibilityState") == "\"hidden\""; }));
  EXPECT_EQ(eval_js(view_of("main"), "window.startTimers()"), "\"hidden\"");
  const auto started = std::chrono::steady_clock::now();
  // The first beat comes after 5 s, the chained timeout 30 s after that: 35 s, with a margin.
  ASSERT_TRUE(pump_until([&] { return has_report("main/chained"); }, std::chrono::seconds(40)));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  const auto& chained = reports_["main/chained"];
  EXPECT_EQ(chained["visibility"], "hidden");
  EXPECT_LT(chained["elapsed"].get<double>(), 32000.0) << chained.dump();
  EXPECT_LT(waited.count(), 37000) << chained.dump();
  // Beats 2 to 7 fall within the chained timeout's 30 s.
  EXPECT_GE(chained["beats"].get<int>() - 1, 5) << chained.dump();
}

}  // namespace
}  // namespace zuvi::test
