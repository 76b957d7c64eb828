#pragma once

// What the download tests of app pages and native views share: a page that tries each way of
// reaching content it made itself (object and data URLs), and a log of WebKit's policy decisions
// that tells when each try has been decided.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/gtk_test_support.h"

namespace zuvi::test {

// Served for every path; the path picks what the page does once it has loaded:
//   /data  sets `location` to a data URL,       /blob  to an object URL,
//   /link  clicks a plain link to an object URL from its script,
//   /click waits for the user: the whole page is a link with a download name.
// None but the last is asked for by the user or a download name.
inline const char* kPageMadeContentPage = R"(<!doctype html><body style="margin:0">
<a id="save" download="saved.txt" style="display:block;position:fixed;inset:0">save</a>
<script>
const made = URL.createObjectURL(new Blob(['made by the page'], {type: 'application/octet-stream'}));
document.getElementById('save').href = made;
addEventListener('load', () => {
  const how = location.pathname.slice(1);
  if (how === 'data') location = 'data:text/html,<p>not asked for</p>';
  if (how === 'blob') location = made;
  if (how === 'link') { const a = document.createElement('a'); a.href = made; document.body.append(a); a.click(); }
});
</script></body></html>)";

// Clicks the link of the /click page as a user would, once the page has laid it out under the
// pointer. The click is a GDK button press and release delivered to the view's window:
// WebKitGTK hands it to the page as input, so the page sees a user gesture (as WebKit tells
// policy decisions). It goes nowhere near the X server's pointer or focus, so tests that share
// a display do not disturb it. (A script run with webkit_web_view_evaluate_javascript counts as
// a user gesture too, so it cannot stand in for a page's own tries.)
inline bool click_save_link(WebKitWebView* view) {
  constexpr int x = 150, y = 100;
  const std::string under = "document.elementFromPoint(" + std::to_string(x) + ", " + std::to_string(y) + ")?.id";
  if (!pump_until([&] { return eval_js(view, under) == "\"save\""; })) return false;
  click_at(GTK_WIDGET(view), x, y);
  return true;
}

// Every navigation and response decision WebKit asks any web view of this process for, as
// "<view>|navigation|<uri>" or "<view>|response|<uri>", recorded before the view's own handlers
// decide it (they decide within the same emission, so once a decision is logged and the main
// loop runs again it has been made). Main thread only.
class PolicyDecisionLog {
public:
  PolicyDecisionLog() {
    // The signal exists once the class does, which may be before any web view does.
    view_class_ = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    hook_ = g_signal_add_emission_hook(signal_, 0, &PolicyDecisionLog::record, this, nullptr);
  }
  ~PolicyDecisionLog() {
    g_signal_remove_emission_hook(signal_, hook_);
    g_type_class_unref(view_class_);
  }
  PolicyDecisionLog(const PolicyDecisionLog&) = delete;
  PolicyDecisionLog& operator=(const PolicyDecisionLog&) = delete;

  // Whether `view` has been asked to decide on a `kind` ("navigation", "response") whose URI
  // starts with `prefix`.
  bool decided(WebKitWebView* view, const std::string& kind, const std::string& prefix) const {
    const std::string start = key(view, kind, prefix);
    for (const auto& entry : entries_) {
      if (entry.starts_with(start)) return true;
    }
    return false;
  }

private:
  static std::string key(WebKitWebView* view, const std::string& kind, const std::string& uri) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(view)) + "|" + kind + "|" + uri;
  }
  static gboolean record(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
    if (count < 3) return TRUE;
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    auto* decision = WEBKIT_POLICY_DECISION(g_value_get_object(&values[1]));
    const auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
    WebKitURIRequest* request = nullptr;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      request = webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    } else {
      request = webkit_navigation_action_get_request(
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    }
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    static_cast<PolicyDecisionLog*>(self)->entries_.push_back(
        key(view, type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE ? "response" : "navigation", uri ? uri : ""));
    return TRUE;  // stay installed
  }

  gpointer view_class_ = nullptr;
  guint signal_ = 0;
  gulong hook_ = 0;
  std::vector<std::string> entries_;
};

}  // namespace zuvi::test
