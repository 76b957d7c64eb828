#pragma once

#include "framework/json.h"
#include <nlohmann/json.hpp>

#include <string>

#include "framework/result.h"

namespace zuvi::framework {

enum class PageLoadStage { Started, Finished };

struct PageLoadEvent {
  PageLoadStage stage = PageLoadStage::Started;
  std::string url;
};

// The web view of a window (same label as its window).
//
// Thread rules: main thread only. Like `Window`, the object outlives the platform view; after
// the view is gone operations fail with ErrorKind::NotFound and `deliver_event` is a no-op.
class WebView {
public:
  virtual ~WebView() = default;

  virtual const std::string& label() const = 0;
  virtual const std::string& window_label() const = 0;
  virtual bool alive() const = 0;

  // The URL of the page now shown (empty before the first load).
  virtual std::string url() const = 0;
  // An application page relative to the app origin ("index.html?x") or an absolute URL.
  virtual Result<void> navigate(const std::string& url) = 0;
  // Runs `script` in the page's main frame; the result is not reported.
  virtual Result<void> evaluate_script(const std::string& script) = 0;
  // Hands an event to the page's bridge, which calls its listeners for `event`. `EventBus`
  // decides which views receive what; call that instead of this.
  virtual void deliver_event(const std::string& event, const OutJson& payload) = 0;
};

}  // namespace zuvi::framework
