#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "framework/application.h"
#include "framework/native_view_host.h"
#include "native_views/native_view_registry.h"

namespace zuvi::native_views {

inline constexpr const char* kNativeViewEvent = "zuvi-native-view";

using OperationAnswer = std::expected<nlohmann::json, std::string>;

// The native views of the process: their registry, creation, the operations the frontend asks
// for and the events views send to their owners. Create it with `std::make_shared`; every
// member runs on the main thread.
class NativeViews : public std::enable_shared_from_this<NativeViews> {
public:
  NativeViews(framework::Application& app, framework::NativeViewHost& host);
  // Keeps `host` alive as long as the views.
  NativeViews(framework::Application& app, std::shared_ptr<framework::NativeViewHost> host);
  NativeViews(const NativeViews&) = delete;
  NativeViews& operator=(const NativeViews&) = delete;

  // One operation of `desktop_native_view` (everything but "viewport-origin"). Answer objects
  // keep their keys in byte order.
  OperationAnswer handle_operation(const NativeViewOwner& owner, const std::string& operation,
                                   const nlohmann::json& data);

  // Drops every view owned by a web view or window label and starts a new owner generation,
  // so creations in flight for it fail. The shell core calls it when that web view starts
  // loading a page and when that window is destroyed. Sends no event.
  void invalidate_owner_views(const std::string& owner_label);

  struct CreatedView {
    std::string id;
    framework::ChildWebView* web_view = nullptr;  // owned by the registry
  };
  std::expected<CreatedView, std::string> create_view(const NativeViewOwner& owner, const std::string& url,
                                                      const framework::ViewRect& bounds,
                                                      std::shared_ptr<framework::NewWindowRequest> new_window,
                                                      std::optional<std::string> user_agent, bool ephemeral);

  // `zuvi-native-view` to the owner web view only; a delivery failure is ignored.
  void emit_event(const NativeViewOwner& owner, const std::string& id, const std::string& kind, nlohmann::json data);

  nlohmann::json capabilities() const;
  NativeViewRegistry& registry() { return registry_; }

private:
  OperationAnswer create_operation(const NativeViewOwner& owner, const nlohmann::json& data);
  OperationAnswer view_operation(const NativeViewOwner& owner, const std::string& operation,
                                 const nlohmann::json& data);
  framework::ChildViewCallbacks make_callbacks(const NativeViewOwner& owner, const std::string& id);
  framework::ChildWebView* create_popup(const NativeViewOwner& opener_owner, const std::string& opener_id,
                                        const std::string& url, std::shared_ptr<framework::NewWindowRequest> request);

  framework::Application& app_;
  std::shared_ptr<framework::NativeViewHost> owned_host_;  // outlives the views in `registry_`
  framework::NativeViewHost& host_;
  NativeViewRegistry registry_;
  std::uint64_t next_view_number_ = 1;
};

}  // namespace zuvi::native_views
