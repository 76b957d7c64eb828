/*
 * Keeps at most one menu callback pending in open_, set by popup and consumed by choose or
 * dismiss. The entries of the open menu are the last element of shown_, which choose searches
 * before it answers.
 */
#include "platform/headless/scripted_menu_host.h"

#include <utility>

namespace zuvi::platform::headless {

namespace {

bool has_choosable(const std::vector<framework::MenuEntry>& items, const std::string& id) {
  for (const auto& entry : items) {
    using Kind = framework::MenuEntry::Kind;
    // A disabled submenu hides its whole subtree, even enabled entries inside it. A submenu's own
    // id does not match.
    if (entry.kind == Kind::Submenu && entry.enabled && has_choosable(entry.items, id)) return true;
    if ((entry.kind == Kind::Action || entry.kind == Kind::Check) && entry.enabled && entry.id == id) return true;
  }
  return false;
}

}  // namespace

void ScriptedMenuHost::popup(const std::string& window_label, framework::LogicalPosition at,
                             std::vector<framework::MenuEntry> items, Done done) {
  if (!windows_.get_window(window_label)) {
    done(framework::fail(framework::Error::not_found("window not found: " + window_label)));
    return;
  }
  // A new popup closes the one still open, as a real menu grab would.
  if (open_) dismiss();
  shown_.push_back({window_label, at, std::move(items)});
  open_ = std::move(done);
}

bool ScriptedMenuHost::choose(const std::string& id) {
  if (!open_ || !has_choosable(shown_.back().items, id)) return false;
  // open_ is emptied before the callback runs, so a popup opened from inside the callback is not
  // wiped afterwards.
  auto done = std::exchange(open_, nullptr);
  done(std::optional<std::string>(id));
  return true;
}

bool ScriptedMenuHost::dismiss() {
  if (!open_) return false;
  auto done = std::exchange(open_, nullptr);
  // An empty optional is a successful answer without a choice, distinct from the error popup gives
  // for an unknown window.
  done(std::optional<std::string>());
  return true;
}

}  // namespace zuvi::platform::headless
