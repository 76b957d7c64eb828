#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <string>

namespace zuvi::platform::gtk {

// Object and data URLs: content a page made itself. Pages use them to save what they made (an
// export, a generated file); they are saved, never shown as a page, and only when the user asked
// for it. WebKit tells the two ways of asking apart at different moments:
// - a link with a download name becomes a download as soon as its navigation is allowed, before
//   any response (whether the user clicked it or the page's script did);
// - any other navigation (a click on a plain link, `location = ...` inside a click handler) only
//   reaches the response decision, where nothing tells it came from the user any more. So the
//   navigation decision remembers those that carried a user gesture, and the response decision
//   saves only what it remembered.
// A page that sets `location` to such a URL on its own downloads nothing and changes nothing.
bool is_page_made_content(const char* uri);

// One web view's memory of the page-made navigations the user asked for. Main thread only.
class PageMadeDownloads {
public:
  // At the navigation decision for page-made content: remembers it when it carries a user
  // gesture; answers whether it did.
  bool note_navigation(WebKitNavigationAction* action);

  // Whether a navigation to page-made content may go on (`asked`: what `note_navigation`
  // answered for it): one the user asked for, or a link (a download name turns it into a download at once; a plain one ends at the
  // response decision). A script's own navigation is cancelled before it starts.
  static bool may_start(WebKitNavigationAction* action, bool asked);

  // At the response decision for page-made content: downloads it when the user asked for its
  // navigation, else ignores it; a frame may still show what WebKit can display when
  // `frames_show_supported` holds. Always decides; answers TRUE for the signal.
  gboolean decide_response(WebKitResponsePolicyDecision* response, bool frames_show_supported);

private:
  // The newest few: a response follows its navigation closely.
  static constexpr std::size_t kRemembered = 8;
  std::deque<std::string> asked_;
};

}  // namespace zuvi::platform::gtk
