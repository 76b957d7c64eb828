#pragma once

#include <string_view>

#include "framework/ipc/invoke_message.h"

namespace zuvi::framework::ipc {

// Who makes a call, as the access check sees it.
struct CallSite {
  CallOrigin origin = CallOrigin::Remote;
  std::string_view page_url;
  std::string_view window_label;
  std::string_view webview_label;
};

// Decides whether a call may proceed. The application's capability grant implements it; the
// router asks it about every call that carried the right invoke key, the shell's own commands
// included, and refuses with "Command {} not allowed by ACL" when it says no.
//
// Called on the main thread; implementations are read-only after start-up.
class CommandAccess {
public:
  virtual ~CommandAccess() = default;
  virtual bool allows(std::string_view cmd, const CallSite& site) const = 0;
};

}  // namespace zuvi::framework::ipc
