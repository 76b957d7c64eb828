/*
 * Recognises the application's own links, keeps the latest one of each kind for the frontend to
 * fetch, and announces it with an event. Links arrive either as an event payload or as the
 * arguments of a second launch, and both routes end in the same handler. The pending slots let a
 * frontend that was not yet listening ask for the link later through a command, which empties the
 * slot.
 */
#include "core/links/deep_links.h"

#include "core/windows/main_window.h"
#include "framework/ascii_text.h"
#include "state/unicode_text.h"

namespace zuvi::core {

namespace {

constexpr std::string_view kZuviScheme = "zuvi://";
constexpr std::string_view kTovuScheme = "tovu://";

bool is_own_scheme_link(std::string_view link) {
  return link.size() > 6 && (link.starts_with(kZuviScheme) || link.starts_with(kTovuScheme));
}

bool is_auth_callback(std::string_view link) {
  return link.size() >= 20 && (link.starts_with("zuvi://auth/callback") || link.starts_with("tovu://auth/callback"));
}

void emit_ignoring_failure(framework::Application& app, const std::string& event, nlohmann::json payload) {
  (void)app.events().emit(event, std::move(payload));
}

// The URL as the platform's URL parser writes it back: the scheme lower-cased.
std::optional<std::string> normalised_own_link(std::string_view arg) {
  const auto colon = arg.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = framework::ascii_lower(arg.substr(0, colon));
  if (scheme != "zuvi" && scheme != "tovu") return std::nullopt;
  return scheme + std::string(arg.substr(colon));
}

}  // namespace

nlohmann::ordered_json to_json(const PendingAuthDeepLink& link) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["url"] = link.url;
  out["state"] = link.state ? nlohmann::ordered_json(*link.state) : nlohmann::ordered_json(nullptr);
  return out;
}

std::string decode_query_component(std::string_view text) {
  return state::utf8_lossy(*framework::percent_decode(text, {.plus_is_space = true, .keep_bad_escape_whole = true}));
}

// Splits before decoding, so an escaped separator stays inside its value: "?code=1&state=a%26b#x"
// gives "a&b". The first state key wins. A key without "=" gives an empty string, which is
// distinct from no state at all.
std::optional<std::string> auth_callback_state(std::string_view link) {
  const auto question = link.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = link.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto equals = piece.find('=');
    const std::string_view key = piece.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    if (decode_query_component(key) == "state") return decode_query_component(value);
    if (amp == std::string_view::npos) return std::nullopt;
    // After a trailing "&" the query is empty; the next round sees one empty piece and returns.
    query.remove_prefix(amp + 1);
  }
}

// The callback test comes first because such a link also passes the general test and would land in
// the wrong slot. The slot is filled before the event goes out, so a listener that reacts by
// fetching finds the link. A newer link replaces one not yet fetched.
void handle_deep_link(framework::Application& app, PendingDeepLinks& pending, const std::string& link) {
  if (is_auth_callback(link)) {
    (void)show_main_window(app);
    PendingAuthDeepLink record{link, auth_callback_state(link)};
    (void)pending.auth_callback.set(record);  // a poisoned slot stays unchanged
    emit_ignoring_failure(app, "zuvi://desktop-auth-callback", nlohmann::json(to_json(record)));
    return;
  }
  if (is_own_scheme_link(link)) {
    (void)show_main_window(app);
    (void)pending.deep_link.set(link);
    emit_ignoring_failure(app, "zuvi://desktop-deep-link", nlohmann::json(link));
  }
}

void on_deep_link_event(framework::Application& app, PendingDeepLinks& pending, const std::string& payload) {
  // With exceptions off, malformed text gives a discarded value, which is not an array and ends
  // the function below.
  const auto urls = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!urls.is_array()) return;
  for (const auto& url : urls) {
    if (!url.is_string()) return;
  }
  for (const auto& url : urls) handle_deep_link(app, pending, url.get<std::string>());
}

void on_second_instance(framework::Application& app, PendingDeepLinks& pending,
                        const std::vector<std::string>& args) {
  // A launch with exactly one link goes through the deep-link route, with the link as the URL
  // parser writes it back. That link is then not handled again below: the frontend must see a
  // forwarded link once, or a card or invite link would act twice.
  std::optional<std::size_t> handled_index;
  // Two arguments means the program name plus one link. With more arguments nothing is normalised,
  // and the loop below accepts only links whose scheme is already lower-case.
  if (args.size() == 2) {
    if (auto link = normalised_own_link(args[1])) {
      on_deep_link_event(app, pending, nlohmann::json::array({*link}).dump());
      handled_index = 1;
    }
  }
  // The quit switch is looked for in all arguments before any window is shown, so a quit request
  // does not bring windows up first.
  for (const auto& arg : args) {
    if (arg == kQuitSwitch) {
      app.exit(0);
      return;
    }
  }
  show_all_windows(app);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An empty handled_index compares unequal to every i, so nothing is skipped unless a link was
    // handled above.
    if (i == handled_index) continue;
    if (is_own_scheme_link(args[i])) handle_deep_link(app, pending, args[i]);
  }
}

void register_deep_link_commands(CommandTable& table) {
  table.set_sync("get_pending_deep_link", [](const CommandCall& call) -> CommandAnswer {
    auto& pending = call.context.states->state<PendingDeepLinks>();
    // Reads and clears the slot in one locked step, so a link is handed out once and a second call
    // gets null.
    auto taken = pending.deep_link.with([](auto& slot) { return std::exchange(slot, std::nullopt); });
    if (!taken || !taken->has_value()) return nullptr;
    return nlohmann::ordered_json(**taken);
  });
  table.set_sync("get_pending_auth_deep_link", [](const CommandCall& call) -> CommandAnswer {
    auto& pending = call.context.states->state<PendingDeepLinks>();
    auto taken = pending.auth_callback.with([](auto& slot) { return std::exchange(slot, std::nullopt); });
    if (!taken || !taken->has_value()) return nullptr;
    return to_json(**taken);
  });
}

}  // namespace zuvi::core
