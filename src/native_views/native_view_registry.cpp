/*
 * Keeps the open views by id together with their owners. A generation per webview label and a set
 * of disposed clients let a creation notice that its owner went away: check_capacity hands out the
 * generation before the build and register_view compares it afterwards. Methods that take views
 * out return the handles, so closing is left to the caller, once the tables are settled.
 */
#include "native_views/native_view_registry.h"

#include <algorithm>

namespace zuvi::native_views {

// A label that was never invalidated counts as generation 0, without an entry being added.
std::uint64_t NativeViewRegistry::generation(const std::string& label) const {
  const auto it = generations_.find(label);
  return it == generations_.end() ? 0 : it->second;
}

bool NativeViewRegistry::is_disposed(const std::string& label, const std::string& client) const {
  return disposed_clients_.contains(ClientKey(label, client));
}

// The limit covers the views of all owners together. The answer is the generation to pass to
// register_view later.
std::expected<std::uint64_t, std::string> NativeViewRegistry::check_capacity(const NativeViewOwner& owner) const {
  if (views_.size() >= kMaxNativeViews) return std::unexpected("native_view_limit");
  if (is_disposed(owner.webview_label, owner.client)) return std::unexpected("native_view_owner_invalidated");
  return generation(owner.webview_label);
}

bool NativeViewRegistry::is_stale(const NativeViewOwner& owner, std::uint64_t expected_generation) const {
  return generation(owner.webview_label) != expected_generation || is_disposed(owner.webview_label, owner.client);
}

// A refused handle travels back with the error text; letting it go here would close the view in
// the middle of a registry call.
std::expected<void, std::pair<std::string, NativeViewRef>> NativeViewRegistry::register_view(
    const std::string& id, const NativeViewOwner& owner, NativeViewRef handle, std::uint64_t expected_generation) {
  if (is_stale(owner, expected_generation))
    return std::unexpected(std::pair(std::string("native_view_owner_invalidated"), std::move(handle)));
  if (views_.size() >= kMaxNativeViews)
    return std::unexpected(std::pair(std::string("native_view_limit"), std::move(handle)));
  views_[id] = Entry{owner, std::move(handle)};
  return {};
}

// The partition is not compared, so a caller differing only in that still owns the view. The
// result is a further reference, and the registry keeps its own.
std::expected<NativeViewRef, std::string> NativeViewRegistry::find_owned(const std::string& id,
                                                                        const NativeViewOwner& owner) const {
  const auto it = views_.find(id);
  if (it == views_.end()) return std::unexpected("view_closed");
  const NativeViewOwner& held = it->second.owner;
  if (held.webview_label != owner.webview_label || held.client != owner.client || held.app_id != owner.app_id)
    return std::unexpected("view_not_owned");
  return it->second.handle;
}

// Does not check ownership; view_operation calls find_owned first. An unknown id gives null.
NativeViewRef NativeViewRegistry::remove(const std::string& id) {
  const auto it = views_.find(id);
  if (it == views_.end()) return nullptr;
  NativeViewRef handle = std::move(it->second.handle);
  views_.erase(it);
  return handle;
}

// A null `client` matches every client of the label.
std::vector<NativeViewRef> NativeViewRegistry::take_where(const std::string& label, const std::string* client) {
  std::vector<NativeViewRef> taken;
  for (auto it = views_.begin(); it != views_.end();) {
    const NativeViewOwner& owner = it->second.owner;
    if (owner.webview_label == label && (client == nullptr || owner.client == *client)) {
      taken.push_back(std::move(it->second.handle));
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

std::vector<NativeViewRef> NativeViewRegistry::dispose_client(const std::string& label, const std::string& client) {
  ClientKey key(label, client);
  // The queue grows only when the set does, so both hold the same keys. Disposing a client again
  // does not renew its place.
  if (disposed_clients_.insert(key).second) {
    disposed_order_.push_back(std::move(key));
    // Past the cap the oldest mark is forgotten, and that client may create views again.
    while (disposed_order_.size() > kMaxDisposedClients) {
      disposed_clients_.erase(disposed_order_.front());
      disposed_order_.pop_front();
    }
  }
  return take_where(label, &client);
}

std::vector<NativeViewRef> NativeViewRegistry::invalidate_owner(const std::string& label) {
  // Raised because the marks are cleared next: a creation begun under generation 0 is stale at 1
  // even though its client is no longer marked, while a new page may reuse the client name.
  generations_[label] = generation(label) + 1;
  std::erase_if(disposed_order_, [&](const ClientKey& key) { return key.first == label; });
  std::erase_if(disposed_clients_, [&](const ClientKey& key) { return key.first == label; });
  return take_where(label, nullptr);
}

std::vector<std::string> NativeViewRegistry::ids() const {
  std::vector<std::string> out;
  for (const auto& [id, entry] : views_) out.push_back(id);
  // Sorted as text, so "surface-10" comes before "surface-2".
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zuvi::native_views
