/*
 * Lets pages build popup menus and show them over a window. Building checks the page's item list,
 * turns it into a tree of entries and stores it under a number. Showing looks that number up,
 * hands the entries to the native host and answers once the host reports back; closing removes the
 * stored menu. Both command groups share one table, and a number works only for the web view that
 * made it.
 */
#include "framework/plugins/menu_plugin.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "framework/ipc/arg_reader.h"

namespace zuvi::framework::plugins {

namespace {

using Json = nlohmann::json;

// Bounds on what one page may build; pages' own menus are far smaller.
constexpr std::size_t kMaxEntries = 2000;
constexpr int kMaxDepth = 8;

struct MenuResource {
  std::string owner;  // the web view that made it
  std::vector<MenuEntry> items;
};

// Shared by both hooks without a lock, as hooks run on the main thread.
struct MenuTable {
  std::map<std::uint64_t, MenuResource> menus;
  std::uint64_t next_rid = 1;
};

// "&&" is a literal "&"; a lone "&" only marks the mnemonic, which popup menus do not show.
std::string shown_text(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  // "Save && E&xit" becomes "Save & Exit". A marker at the very end is dropped, and "&&&" gives a
  // single "&".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      shown += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      shown += '&';
      ++i;
    }
  }
  return shown;
}

// Reads one list and calls itself for submenus. `total` is shared by all levels, so a top list of
// 3 with a submenu of 4 counts 7 towards the limit.
Result<std::vector<MenuEntry>> read_items(std::string_view cmd, const Json& list, int depth, std::size_t& total) {
  if (!list.is_array()) return fail(ipc::argument_error(cmd, "items", "expected a list"));
  // The top list has depth 1, so eight levels pass and a list on the ninth is refused.
  if (depth > kMaxDepth) return fail(ipc::argument_error(cmd, "items", "menus nest too deep"));
  total += list.size();
  if (total > kMaxEntries) return fail(ipc::argument_error(cmd, "items", "too many menu items"));
  std::vector<MenuEntry> entries;
  for (const auto& raw : list) {
    if (!raw.is_object()) return fail(ipc::argument_error(cmd, "items", "expected menu item objects"));
    MenuEntry entry;
    // Separators are recognised first because they need neither text nor id. Without an "item" key
    // the default null simply compares unequal.
    if (raw.value("item", Json()) == "Separator") {
      entry.kind = MenuEntry::Kind::Separator;
      entries.push_back(std::move(entry));
      continue;
    }
    const ipc::ArgReader item(cmd, raw);
    auto text = item.text("text");
    if (!text) return fail(text.error());
    entry.text = shown_text(*text);
    if (raw.contains("enabled") && !raw["enabled"].is_null()) {
      if (!raw["enabled"].is_boolean()) return fail(ipc::argument_error(cmd, "enabled", "expected a boolean"));
      entry.enabled = raw["enabled"].get<bool>();
    }
    // A list, even an empty one, makes the entry a submenu; its "id" and "checked" are then not
    // read. Null counts as absent, as for the other optional keys.
    if (raw.contains("items") && !raw["items"].is_null()) {
      auto children = read_items(cmd, raw["items"], depth + 1, total);
      if (!children) return fail(children.error());
      entry.kind = MenuEntry::Kind::Submenu;
      entry.items = std::move(*children);
    } else {
      auto id = item.text("id");
      if (!id) return fail(id.error());
      entry.id = std::move(*id);
      // The presence of the key decides the kind: "checked": false still makes a check entry, only
      // without its mark.
      if (raw.contains("checked") && !raw["checked"].is_null()) {
        if (!raw["checked"].is_boolean()) return fail(ipc::argument_error(cmd, "checked", "expected a boolean"));
        entry.kind = MenuEntry::Kind::Check;
        entry.checked = raw["checked"].get<bool>();
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<std::uint64_t> read_rid(std::string_view cmd, const Json& args) {
  auto number = ipc::ArgReader(cmd, args).number("rid");
  if (!number) return fail(number.error());
  // Numbers are handed out from 1, so 0 can't name a menu.
  if (*number < 1 || *number > 9007199254740991.0 || std::floor(*number) != *number)
    return fail(ipc::argument_error(cmd, "rid", "expected a resource id"));
  return static_cast<std::uint64_t>(*number);
}

Error unknown_resource(std::uint64_t rid) { return Error::not_found("resource id " + std::to_string(rid) + " not found"); }

Result<Json> create_menu(MenuTable& table, const ipc::InvokeMessage& message) {
  const Json* options = message.args.is_object() && message.args.contains("options") ? &message.args["options"] : nullptr;
  if (!options || !options->is_object()) return fail(ipc::argument_error(message.cmd, "options", "expected an object"));
  std::size_t total = 0;
  // Options without "items" make an empty menu, while "items": null is refused because it is not a
  // list.
  auto items = read_items(message.cmd, options->value("items", Json::array()), 1, total);
  if (!items) return fail(items.error());
  // Taken only after the items have been read, so a refused request uses up no number. Numbers are
  // not reused after a close, which keeps an old one from reaching a newer menu.
  const std::uint64_t rid = table.next_rid++;
  table.menus[rid] = MenuResource{message.webview_label, std::move(*items)};
  // The first menu answers [1, "menu-1"].
  return Json::array({rid, "menu-" + std::to_string(rid)});
}

void popup_menu(MenuTable& table, EventBus& events, NativeMenuHost& host, ipc::InvokeCall& call) {
  const auto& message = call.message;
  const auto rid = read_rid(message.cmd, message.args);
  if (!rid) return void(call.responder.answer(Result<OutJson>(fail(rid.error()))));
  const auto found = table.menus.find(*rid);
  // Another web view's menu gives the same error as a missing one, so a page can't tell which
  // numbers are in use.
  if (found == table.menus.end() || found->second.owner != message.webview_label)
    return void(call.responder.answer(Result<OutJson>(fail(unknown_resource(*rid)))));
  const Json* at = message.args.contains("at") ? &message.args["at"] : nullptr;
  // A missing or malformed "at" is read as an empty object, leaving the reader to judge the absent
  // x and y.
  const Json position = at && at->is_object() ? *at : Json::object();
  const ipc::ArgReader point(message.cmd, position);
  auto x = point.number("x");
  auto y = point.number("y");
  if (!x || !y) return void(call.responder.answer(Result<OutJson>(fail(!x ? x.error() : y.error()))));
  auto window = ipc::ArgReader(message.cmd, message.args).optional_text("window");
  if (!window) return void(call.responder.answer(Result<OutJson>(fail(window.error()))));
  // Without a named window the menu opens over the one the call came from.
  const std::string label = window->value_or(message.window_label);

  // A std::function must be copyable and a Responder is not, hence the shared pointer. If the host
  // lets go of the callback without running it, the last copy destroys the Responder, which
  // rejects the call.
  auto responder = std::make_shared<ipc::Responder>(std::move(call.responder));
  // The host receives a copy of the entries, so closing the resource while the menu is open does
  // not disturb it.
  host.popup(label, LogicalPosition{*x, *y}, found->second.items,
             [responder, &events, caller = message.webview_label](Result<std::optional<std::string>> chosen) {
               if (!chosen) return void(responder->answer(Result<OutJson>(fail(chosen.error()))));
               // The choice reaches the page before the answer, so the page knows it on return.
               if (*chosen) (void)events.emit_to(caller, kMenuItemEvent, OutJson{{"id", **chosen}});
               // The answer is null for a choice and a dismissal alike; only the event tells the
               // page what was chosen.
               responder->resolve(nullptr);
             });
}

}  // namespace

void install_menu_plugins(ipc::IpcRouter& router, EventBus& events, std::shared_ptr<NativeMenuHost> host) {
  // The hooks own the table jointly, so it lives as long as the router keeps either of them.
  // `events` is held by reference and must outlive them and any open menu.
  auto table = std::make_shared<MenuTable>();
  router.add_plugin("menu", [table, host, &events](std::string_view command, ipc::InvokeCall& call) {
    if (command == "new") {
      auto made = create_menu(*table, call.message);
      call.responder.answer(made ? Result<OutJson>(OutJson(*made)) : Result<OutJson>(fail(made.error())));
      return true;
    }
    if (command == "popup") {
      popup_menu(*table, events, *host, call);
      return true;
    }
    return false;
  });
  router.add_plugin("resources", [table](std::string_view command, ipc::InvokeCall& call) {
    if (command != "close") return false;
    const auto rid = read_rid(call.message.cmd, call.message.args);
    // The comma discards the result of `answer` and returns true: a refused call has still been
    // taken, and false would send it back to the router.
    if (!rid) return call.responder.answer(Result<OutJson>(fail(rid.error()))), true;
    const auto found = table->menus.find(*rid);
    if (found == table->menus.end() || found->second.owner != call.message.webview_label)
      return call.responder.answer(Result<OutJson>(fail(unknown_resource(*rid)))), true;
    table->menus.erase(found);
    call.responder.resolve(nullptr);
    return true;
  });
}

}  // namespace zuvi::framework::plugins
