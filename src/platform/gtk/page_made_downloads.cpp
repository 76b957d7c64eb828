/*
 * Decides which blob: and data: navigations end as downloads. note_navigation stores the URL of a
 * navigation with a user gesture, and decide_response later looks for that URL and uses it up.
 */
#include "platform/gtk/page_made_downloads.h"

#include <algorithm>

namespace zuvi::platform::gtk {

bool is_page_made_content(const char* uri) {
  return uri && (g_str_has_prefix(uri, "blob:") || g_str_has_prefix(uri, "data:"));
}

bool PageMadeDownloads::note_navigation(WebKitNavigationAction* action) {
  if (!webkit_navigation_action_is_user_gesture(action)) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return false;
  // With eight URLs remembered, a ninth pushes out the oldest, whose response would then be
  // ignored.
  if (asked_.size() == kRemembered) asked_.pop_front();
  asked_.emplace_back(uri);
  return true;
}

bool PageMadeDownloads::may_start(WebKitNavigationAction* action, bool asked) {
  return asked || webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

gboolean PageMadeDownloads::decide_response(WebKitResponsePolicyDecision* response, bool frames_show_supported) {
  auto* decision = WEBKIT_POLICY_DECISION(response);
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response);
  const bool supported = webkit_response_policy_decision_is_mime_type_supported(response);
  if (!main_frame && supported && frames_show_supported) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  const auto asked = uri ? std::find(asked_.begin(), asked_.end(), uri) : asked_.end();
  // A supported type in a subframe gets here only when frames may not show it, and it is ignored
  // even if the user asked.
  if (asked == asked_.end() || (!main_frame && supported)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // One request allows one download: a second response for the same URL needs another remembered
  // navigation.
  asked_.erase(asked);
  webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace zuvi::platform::gtk
