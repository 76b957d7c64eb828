// Device permissions in the real web view: an app page with a mini-app frame on its own
// `<id>.localhost` origin (a loopback server) and WebKit's mock capture devices. WebKit does not
// say whether the page or the frame asks, so every request goes to the page, which answers
// (or does not) through the permission events.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/gtk_shell_fixture.h"
#include "tests/platform/loopback_server.h"

namespace zuvi::test {
namespace {

// The page answers requests as `window.policy` says ("grant", "deny", or "ignore": no answer),
// and reports each request's kind. `tryFrame()` asks the frame to open the microphone; `ownMic()`
// opens it from the page itself and records a little.
const char* kIndex = R"(<!doctype html><html><head><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell && shell.core.invoke('test_report', {name, value});
window.policy = 'ignore';
window.kinds = [];
window.addEventListener('message', (e) => report('frame-' + e.data.what, e.data.value));
(async () => {
  await shell.event.listen('zuvi://permission-request', (e) => {
    window.kinds.push(e.payload.kind);
    report('requests', window.kinds.length);
    if (window.policy !== 'ignore') shell.event.emit('zuvi://permission-answer', {id: e.payload.id, granted: window.policy === 'grant'});
  });
  report('listening', true);
})();
window.tryFrame = (what = 'mic') => document.querySelector('iframe').contentWindow.postMessage(what, '*');
window.ownMic = async () => {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    const recorder = new MediaRecorder(stream);
    let bytes = 0;
    recorder.ondataavailable = (e) => { bytes += e.data.size; };
    recorder.onstop = () => report('own-recorded', bytes);
    recorder.start(100);
    setTimeout(() => recorder.stop(), 600);
  } catch (e) { report('own-recorded', 'denied: ' + e.name); }
};
</script></head><body>
<iframe id="app" sandbox="allow-scripts allow-same-origin allow-forms allow-popups allow-downloads allow-modals allow-pointer-lock"
  allow="microphone; camera; autoplay; clipboard-write; clipboard-read; display-capture"></iframe>
<script>
document.getElementById('app').src = new URLSearchParams(location.search).get('frame');
</script></body></html>)";

// The mini-app: says it loaded (and whether it is a secure context), and tries the microphone
// when asked.
const char* kFrame = R"(<!doctype html><script>
const tell = (what, value) => parent.postMessage({what, value}, '*');
tell('loaded', {secure: window.isSecureContext, host: location.hostname});
window.addEventListener('message', async (e) => {
  if (e.data === 'paste') {
    try { tell('paste', 'read: ' + await navigator.clipboard.readText()); }
    catch (error) { tell('paste', 'denied: ' + error.name); }
    return;
  }
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    tell('mic', 'granted:' + stream.getAudioTracks().length);
    stream.getTracks().forEach((t) => t.stop());
  } catch (e) { tell('mic', 'denied: ' + e.name); }
});
</script>)";

class GtkPermissions : public ShellFixture {
protected:
  GtkPermissions() : ShellFixture({{"/index.html", kIndex}}) { permission_timeout_ = std::chrono::milliseconds(1500); }

  void SetUp() override {
    ShellFixture::SetUp();
    open("main", "index.html?frame=" + frame_url());
    auto* settings = webkit_web_view_get_settings(view_of("main"));
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    ASSERT_TRUE(wait_report("main/listening"));
    ASSERT_TRUE(wait_report("main/frame-loaded"));
  }

  std::string frame_url() const { return "http://notes.localhost:" + std::to_string(port_of(server_.origin())) + "/"; }
  static int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

  // Asks the frame for the microphone and answers what the frame got.
  std::string frame_mic(const std::string& policy) {
    reports_.erase("main/frame-mic");
    eval_js(view_of("main"), "window.policy = '" + policy + "'; window.tryFrame(); true");
    if (!wait_report("main/frame-mic")) return "no answer";
    return reports_["main/frame-mic"].get<std::string>();
  }

  LoopbackServer server_{[](int client) {
    (void)read_request(client);
    answer_html(client, kFrame, "Cache-Control: no-store\r\n");
  }};
};

TEST_F(GtkPermissions, AFrameOnItsOwnLocalhostOriginLoadsAndGetsTheMicrophoneOnlyWhenThePageGrantsIt) {
  // The frame's host resolves to loopback and loads inside the app's secure page.
  EXPECT_EQ(reports_["main/frame-loaded"]["host"], "notes.localhost");
  EXPECT_EQ(reports_["main/frame-loaded"]["secure"], true);

  EXPECT_EQ(frame_mic("deny"), "denied: NotAllowedError");
  // No answer within the time-out denies too.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(frame_mic("ignore"), "denied: NotAllowedError");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  EXPECT_EQ(frame_mic("grant"), "granted:1");

  const auto kinds = eval_js(view_of("main"), "JSON.stringify(window.kinds)");
  EXPECT_NE(kinds.find("microphone"), std::string::npos) << kinds;
}

TEST_F(GtkPermissions, AFrameCannotReadTheClipboardUnlessThePageGrantsIt) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "secret text", -1);
  eval_js(view_of("main"), "window.policy = 'deny'; window.tryFrame('paste'); true");
  ASSERT_TRUE(wait_report("main/frame-paste"));
  EXPECT_EQ(reports_["main/frame-paste"], "denied: NotAllowedError");
  const auto kinds = eval_js(view_of("main"), "JSON.stringify(window.kinds)");
  EXPECT_NE(kinds.find("clipboard"), std::string::npos) << kinds;
}

TEST_F(GtkPermissions, ThePagesOwnRecordingStillWorksWhenItGrantsItsOwnRequest) {
  eval_js(view_of("main"), "window.policy = 'grant'; window.ownMic(); true");
  ASSERT_TRUE(wait_report("main/own-recorded"));
  ASSERT_TRUE(reports_["main/own-recorded"].is_number()) << reports_["main/own-recorded"];
  EXPECT_GT(reports_["main/own-recorded"].get<int>(), 0);
}

TEST_F(GtkPermissions, ANewPageInTheViewDeniesWhatItsOldPageLeftUnanswered) {
  eval_js(view_of("main"), "window.policy = 'ignore'; window.tryFrame(); true");
  ASSERT_TRUE(pump_until([&] { return backend_->waiting_permission_requests() == 1; }));
  reports_.erase("main/listening");
  webkit_web_view_reload(view_of("main"));
  // Settled as soon as the new page commits, long before the time-out.
  ASSERT_TRUE(pump_until([&] { return backend_->waiting_permission_requests() == 0; }, std::chrono::milliseconds(1000)));
  ASSERT_TRUE(wait_report("main/listening"));
}

}  // namespace
}  // namespace zuvi::test
