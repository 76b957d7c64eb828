#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/native_view_host.h"

namespace zuvi::native_views {

inline constexpr std::size_t kMaxNativeViews = 64;
inline constexpr std::size_t kMaxDisposedClients = 256;

// Who asked for a view: the frontend web view, the mini-app instance inside it and the
// mini-app. The partition only matters at creation; ownership never compares it.
struct NativeViewOwner {
  std::string webview_label;
  std::string client;
  std::string app_id;
  std::string partition;
};

// One child web view. Releasing the last shared reference closes it.
struct NativeViewHandle {
  std::unique_ptr<framework::ChildWebView> web_view;
  std::optional<std::string> user_agent;
  bool ephemeral = false;
};
using NativeViewRef = std::shared_ptr<NativeViewHandle>;

// The book of all native views. Main thread only.
//
// No member builds, closes or asks a view anything: removed handles are handed back and the
// caller releases them afterwards, because closing a view can run nested events (page loads,
// window destruction) that come back here to invalidate an owner.
class NativeViewRegistry {
public:
  // Admission: "native_view_limit" at 64 views, "native_view_owner_invalidated" for a disposed
  // client; else the owner label's generation, to be passed to `register_view`.
  std::expected<std::uint64_t, std::string> check_capacity(const NativeViewOwner& owner) const;
  bool is_stale(const NativeViewOwner& owner, std::uint64_t generation) const;
  // On failure the handle comes back with the error; releasing it closes the view.
  std::expected<void, std::pair<std::string, NativeViewRef>> register_view(const std::string& id,
                                                                            const NativeViewOwner& owner,
                                                                            NativeViewRef handle,
                                                                            std::uint64_t generation);
  // "view_closed" or "view_not_owned" (label, client or app id differ).
  std::expected<NativeViewRef, std::string> find_owned(const std::string& id, const NativeViewOwner& owner) const;
  NativeViewRef remove(const std::string& id);
  // Remembers the client as disposed and takes out its views in that label.
  std::vector<NativeViewRef> dispose_client(const std::string& label, const std::string& client);
  // A new generation for the label, its disposed clients forgotten, all its views taken out.
  std::vector<NativeViewRef> invalidate_owner(const std::string& label);

  std::size_t size() const { return views_.size(); }
  std::uint64_t generation(const std::string& label) const;
  bool is_disposed(const std::string& label, const std::string& client) const;
  std::vector<std::string> ids() const;

private:
  struct Entry {
    NativeViewOwner owner;
    NativeViewRef handle;
  };
  using ClientKey = std::pair<std::string, std::string>;

  std::vector<NativeViewRef> take_where(const std::string& label, const std::string* client);

  std::unordered_map<std::string, Entry> views_;
  std::unordered_map<std::string, std::uint64_t> generations_;
  std::set<ClientKey> disposed_clients_;
  std::deque<ClientKey> disposed_order_;
};

}  // namespace zuvi::native_views
