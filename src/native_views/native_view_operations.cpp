// The operations of `desktop_native_view` on the main thread: dispatch by name, the ownership
// check, and what each operation asks of the child web view.
#include <utility>
#include <vector>

#include "native_views/native_view_rules.h"
#include "native_views/native_views.h"

namespace zuvi::native_views {

namespace {

using framework::ChildWebView;
using nlohmann::json;

// Treats data that is no object and a missing key alike. The pointer leads into `data` and must
// not outlive it.
const json* member(const json& data, const char* key) {
  if (!data.is_object()) return nullptr;
  const auto it = data.find(key);
  return it == data.end() ? nullptr : &*it;
}

// The usual answer of operations that leave the view open. The first query that fails ends it with
// that error, so a partial status is never returned.
OperationAnswer native_view_status(const ChildWebView& view, const std::string& id) {
  const auto back = view.can_go_back();
  if (!back) return std::unexpected(back.error().message);
  const auto forward = view.can_go_forward();
  if (!forward) return std::unexpected(forward.error().message);
  const auto url = view.url();
  if (!url) return std::unexpected(url.error().message);
  return json{{"canGoBack", *back}, {"canGoForward", *forward}, {"id", id}, {"url", *url}};
}

// Absent optional fields become JSON null instead of being left out, so the page finds the same
// keys for each cookie.
json cookie_json(const framework::ViewCookie& cookie) {
  json domain = nullptr;
  // Drops one leading dot: ".site.test" becomes "site.test".
  if (cookie.domain) domain = cookie.domain->starts_with('.') ? cookie.domain->substr(1) : *cookie.domain;
  return json{{"domain", std::move(domain)},
              {"expires", cookie.expires ? json(*cookie.expires) : json(nullptr)},
              {"httpOnly", cookie.http_only},
              {"name", cookie.name},
              {"path", cookie.path ? json(*cookie.path) : json(nullptr)},
              {"sameSite", cookie.same_site ? json(*cookie.same_site) : json(nullptr)},
              {"secure", cookie.secure},
              {"value", cookie.value}};
}

OperationAnswer cookies_of(ChildWebView& view) {
  const auto current = view.url();
  if (!current) return std::unexpected(current.error().message);
  const auto parsed = check_native_view_url(*current);
  // A page outside http and https, such as "about:blank", gives an empty list and not an error.
  // The answer then carries the current URL as the view reported it, otherwise the parsed one.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
    return json{{"cookies", json::array()}, {"url", *current}};
  const auto cookies = view.cookies(parsed->href);
  if (!cookies) return std::unexpected(cookies.error().message);
  json list = json::array();
  for (const auto& cookie : *cookies) list.push_back(cookie_json(cookie));
  return json{{"cookies", std::move(list)}, {"url", parsed->href}};
}

// Hides the view or places and shows it. Hiding ignores the bounds; showing checks them before
// touching the view, so a bad rectangle leaves it as it was.
OperationAnswer layout(ChildWebView& view, const std::string& id, const json& data) {
  const json* visible = member(data, "visible");
  // Only JSON true shows the view. A missing value, 1 or "true" hides it.
  if (visible == nullptr || *visible != json(true)) {
    // A failure to hide is reported, while the result of the memory setting after it is ignored.
    if (auto hidden = view.set_visible(false); !hidden) return std::unexpected(hidden.error().message);
    (void)view.set_low_memory_target(true);
    return native_view_status(view, id);
  }
  const json* bounds_value = member(data, "bounds");
  const auto bounds = read_bounds(bounds_value ? *bounds_value : json(nullptr));
  if (!bounds || !bounds_are_valid(*bounds)) return std::unexpected("invalid_bounds");
  (void)view.set_low_memory_target(false);
  // Placed before it is shown, so the view does not appear at its old position first.
  if (auto placed = view.set_bounds(*bounds); !placed) return std::unexpected(placed.error().message);
  if (auto shown = view.set_visible(true); !shown) return std::unexpected(shown.error().message);
  return native_view_status(view, id);
}

// Passes the parsed address to the view, not the page's raw text. A refused URL leaves the current
// page in place.
OperationAnswer navigate(ChildWebView& view, const std::string& id, const json& data) {
  const json* url = member(data, "url");
  if (url == nullptr || !url->is_string()) return std::unexpected("url_required");
  const auto parsed = check_native_view_url(url->get_ref<const std::string&>());
  if (!parsed) return std::unexpected(parsed.error());
  if (auto started = view.navigate(parsed->href); !started) return std::unexpected(started.error().message);
  return native_view_status(view, id);
}

}  // namespace

// Handles first the operations that need no existing view; any other name goes to view_operation.
// An unknown operation without an id therefore fails with "id_required", and one naming an owned
// view with "unknown_native_view_operation".
OperationAnswer NativeViews::handle_operation(const NativeViewOwner& owner, const std::string& operation,
                                              const json& data) {
  if (operation == "create") return create_operation(owner, data);
  if (operation == "dispose-client") {
    // The registry also marks the client as disposed, so a creation still under way for it fails
    // its second check.
    std::vector<NativeViewRef> released = registry_.dispose_client(owner.webview_label, owner.client);
    while (!released.empty()) released.pop_back();  // each release closes its view, registry untouched
    return json{{"closed", true}};
  }
  if (operation == "capabilities") return capabilities();
  return view_operation(owner, operation, data);
}

// Checks the id, then that the view exists, then that the caller owns it, and only then looks at
// the operation's name.
OperationAnswer NativeViews::view_operation(const NativeViewOwner& owner, const std::string& operation,
                                            const json& data) {
  const json* id_value = member(data, "id");
  if (id_value == nullptr || !id_value->is_string()) return std::unexpected("id_required");
  const std::string id = id_value->get<std::string>();
  auto found = registry_.find_owned(id, owner);
  if (!found) return std::unexpected(found.error());
  // The operation's own reference keeps the view alive even if a nested event removes it.
  const NativeViewRef handle = std::move(*found);
  ChildWebView& view = *handle->web_view;

  if (operation == "close") {
    // This drops the registry's reference, so later lookups answer "view_closed". `handle` still
    // refers to the view, which closes no earlier than the return from this method.
    NativeViewRef removed = registry_.remove(id);
    removed.reset();
    return json{{"closed", true}};
  }
  if (operation == "status") return native_view_status(view, id);
  if (operation == "focus" || operation == "reload" || operation == "back" || operation == "forward") {
    // The last arm needs no test of its own, because the condition above leaves only "forward" for
    // it.
    framework::Result<void> done = operation == "focus"    ? view.focus()
                                   : operation == "reload" ? view.reload()
                                   : operation == "back"   ? view.go_back()
                                                           : view.go_forward();
    if (!done) return std::unexpected(done.error().message);
    return native_view_status(view, id);
  }
  if (operation == "navigate") return navigate(view, id, data);
  if (operation == "layout") return layout(view, id, data);
  if (operation == "cookies") return cookies_of(view);
  return std::unexpected("unknown_native_view_operation");
}

// The engine text comes from the host; the other values are fixed. No view is needed, so a page
// can ask before creating one.
json NativeViews::capabilities() const {
  return json{{"cookies", true},          {"engine", host_.engine_description()},
              {"ephemeral", true},        {"minimumMacOS", 14},
              {"native", true},           {"persistentStorage", true},
              {"userAgent", true}};
}

}  // namespace zuvi::native_views
