// Creating native views (by the "create" operation and as popups of a view's page), the
// callbacks every view gets, and the events they send to the view's owner.
#include <fmt/format.h>

#include <utility>

#include "native_views/native_view_rules.h"
#include "native_views/native_views.h"

namespace zuvi::native_views {

using framework::ChildWebView;
using nlohmann::json;

// The caller keeps ownership of the host, which must outlive this object.
NativeViews::NativeViews(framework::Application& app, framework::NativeViewHost& host) : app_(app), host_(host) {}

// Shares ownership of the host, which must not be null. `owned_host_` has to be declared before
// `host_`, since members are initialised in declaration order and `host_` is bound through it.
NativeViews::NativeViews(framework::Application& app, std::shared_ptr<framework::NativeViewHost> host)
    : app_(app), owned_host_(std::move(host)), host_(*owned_host_) {}

// Reads the arguments in a fixed order, so with several bad ones the first error wins: bounds,
// url, user agent, ephemeral flag. The null request passed to create_view marks a view that loads
// its own URL, unlike a popup.
OperationAnswer NativeViews::create_operation(const NativeViewOwner& owner, const json& data) {
  auto member = [&](const char* key) -> const json* {
    if (!data.is_object()) return nullptr;
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
  };
  const json* bounds_value = member("bounds");
  // Missing bounds are passed on as JSON null, so read_bounds judges absent and malformed values
  // alike.
  const auto bounds = read_bounds(bounds_value ? *bounds_value : json(nullptr));
  if (!bounds) return std::unexpected("invalid_bounds");
  const json* url = member("url");
  if (url == nullptr || !url->is_string()) return std::unexpected("url_required");
  auto user_agent = read_user_agent(member("userAgent"));
  if (!user_agent) return std::unexpected(user_agent.error());
  const auto ephemeral = read_ephemeral_flag(member("ephemeral"));
  if (!ephemeral) return std::unexpected(ephemeral.error());

  auto created = create_view(owner, url->get<std::string>(), *bounds, nullptr, std::move(*user_agent), *ephemeral);
  if (!created) return std::unexpected(created.error());
  return json{{"id", created->id}};
}

// Shared path of the "create" operation and popups. Arguments, capacity and window are checked
// first, then the view is built, then the owner is checked again, because it can disappear during
// the build. The generation from check_capacity ties the two checks together.
std::expected<NativeViews::CreatedView, std::string> NativeViews::create_view(
    const NativeViewOwner& owner, const std::string& url, const framework::ViewRect& bounds,
    std::shared_ptr<framework::NewWindowRequest> new_window, std::optional<std::string> user_agent, bool ephemeral) {
  const auto parsed = check_native_view_url(url);
  if (!parsed) return std::unexpected(parsed.error());
  if (!bounds_are_valid(bounds) || !is_valid_app_id(owner.app_id) || !is_valid_client(owner.client) ||
      !is_valid_partition(owner.partition))
    return std::unexpected("invalid_view_parameters");
  const auto generation = registry_.check_capacity(owner);
  if (!generation) return std::unexpected(generation.error());

  // Taken before the build, during which another view may be created. The number is spent even
  // when a later step fails: after a failed surface-4 comes surface-5.
  const std::string id = fmt::format("surface-{}", next_view_number_++);
  if (!app_.windows().get_window(owner.webview_label)) return std::unexpected("window_closed");
  const auto local_data = host_.local_data_folder();
  if (!local_data) return std::unexpected(local_data.error().message);

  framework::ChildViewOptions options;
  options.window_label = owner.webview_label;
  options.data_folder = native_view_storage_folder(*local_data / "app-native-views", owner.app_id, owner.partition);
  options.ephemeral = ephemeral;
  // Copied and not moved, because the handle keeps the user agent for popups of this view.
  options.user_agent = user_agent;
  options.bounds = bounds;
  // A popup gets no URL here; its new-window request is handed over instead, and the "about:blank"
  // from create_popup serves for the check above.
  if (!new_window) options.url = parsed->href;
  options.new_window = std::move(new_window);
  options.callbacks = make_callbacks(owner, id);

  // Building runs the event loop: the owner may navigate or close meanwhile.
  auto built = host_.create_child_view(std::move(options));
  if (!built) return std::unexpected(built.error().message);
  auto handle = std::make_shared<NativeViewHandle>(NativeViewHandle{std::move(*built), std::move(user_agent), ephemeral});
  // If the generation was 3 before the build and the owner was invalidated meanwhile, it is now 4,
  // and the new view is dropped without being registered.
  if (!app_.windows().get_window(owner.webview_label) || registry_.is_stale(owner, *generation)) {
    handle.reset();
    return std::unexpected("native_view_owner_invalidated");
  }
  // Read before the handle moves into the registry. The pointer is good only while some reference
  // holds the handle.
  ChildWebView* web_view = handle->web_view.get();
  // The limit is tested again here, since a view created during the build may have taken the last
  // place.
  auto registered = registry_.register_view(id, owner, std::move(handle), *generation);
  if (!registered) {
    std::string error = std::move(registered.error().first);
    registered.error().second.reset();  // closes the view, registry no longer in use
    return std::unexpected(std::move(error));
  }
  return CreatedView{id, web_view};
}

// Gives the popup the owner, bounds, user agent and ephemeral flag of its opener. Each failure,
// such as an opener that is already closed, ends in nullptr, with no event to the page.
ChildWebView* NativeViews::create_popup(const NativeViewOwner& opener_owner, const std::string& opener_id,
                                        const std::string& url, std::shared_ptr<framework::NewWindowRequest> request) {
  auto opener = registry_.find_owned(opener_id, opener_owner);
  if (!opener) return nullptr;
  // Keeps the opener alive for the whole call: building the popup runs the event loop, where an
  // event may remove the opener from the registry.
  const NativeViewRef opener_handle = std::move(*opener);
  const auto bounds = opener_handle->web_view->bounds();
  if (!bounds || !app_.windows().get_window(opener_owner.webview_label)) return nullptr;
  auto created = create_view(opener_owner, "about:blank", *bounds, std::move(request), opener_handle->user_agent,
                             opener_handle->ephemeral);
  if (!created) return nullptr;
  // No command answer carries the popup's id, so the page learns it from this event, along with
  // the URL that was asked for.
  emit_event(opener_owner, created->id, "created", json{{"parent", opener_id}, {"url", url}});
  return created->web_view;
}

// The callbacks capture copies of the owner and id and a weak reference to this object. A strong
// one would form a cycle, since the registry here holds the views that the callbacks are made for.
framework::ChildViewCallbacks NativeViews::make_callbacks(const NativeViewOwner& owner, const std::string& id) {
  std::weak_ptr<NativeViews> weak = weak_from_this();
  framework::ChildViewCallbacks callbacks;
  // A refused URL answers false and sends no event; an accepted one answers true even when the
  // NativeViews object is gone.
  callbacks.navigation = [weak, owner, id](const std::string& url) {
    if (!check_native_view_url(url)) return false;
    if (auto self = weak.lock()) self->emit_event(owner, id, "navigation", json{{"url", url}});
    return true;
  };
  callbacks.new_window = [weak, owner, id](const std::string& url,
                                           std::shared_ptr<framework::NewWindowRequest> request) -> ChildWebView* {
    if (!check_native_view_url(url)) return nullptr;
    auto self = weak.lock();
    return self ? self->create_popup(owner, id, url, std::move(request)) : nullptr;
  };
  callbacks.page_load = [weak, owner, id](framework::PageLoadStage stage, const std::string& url) {
    if (auto self = weak.lock())
      self->emit_event(owner, id, "load", json{{"loading", stage == framework::PageLoadStage::Started}, {"url", url}});
  };
  callbacks.title_changed = [weak, owner, id](const std::string& title) {
    if (auto self = weak.lock()) self->emit_event(owner, id, "title", json{{"title", title}});
  };
  callbacks.download_finished = [weak, owner, id](const std::string& url, const std::optional<std::string>& path,
                                                  bool success) {
    if (auto self = weak.lock())
      self->emit_event(owner, id, "download",
                       json{{"path", path ? json(*path) : json(nullptr)}, {"success", success}, {"url", url}});
  };
  // Only reports the request: the view stays registered until an operation or an invalidation
  // removes it.
  callbacks.close_requested = [weak, owner, id] {
    if (auto self = weak.lock()) self->emit_event(owner, id, "closed", json::object());
  };
  return callbacks;
}

// The registry drops its entries first and the views close afterwards, last taken first, so an
// event raised by a closing view finds the registry already settled.
void NativeViews::invalidate_owner_views(const std::string& owner_label) {
  std::vector<NativeViewRef> released = registry_.invalidate_owner(owner_label);
  while (!released.empty()) released.pop_back();
}

// The event is addressed to the webview label, which several clients can share, so the payload
// names the client and view it concerns.
void NativeViews::emit_event(const NativeViewOwner& owner, const std::string& id, const std::string& kind, json data) {
  json payload{{"client", owner.client}, {"data", std::move(data)}, {"id", id}, {"kind", kind}};
  (void)app_.events().emit_to(owner.webview_label, kNativeViewEvent, std::move(payload));
}

}  // namespace zuvi::native_views
