/*
 * Selects one of three constant environment profiles and resolves the settings that depend on it.
 * A name from the shared state or the environment goes through parse_env_profile, and the chosen
 * profile then supplies the last fallback for each service URL, after the variable and the build
 * value. The friends realm works differently: it comes from the profile's JSON document, and
 * variables and build values can only confirm it or cause an error. Failures travel as the text in
 * std::expected.
 */
#include "state/env_profile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "state/process_env.h"
#include "state/runtime_state.h"
#include "state/unicode_text.h"

namespace zuvi::state {

namespace {

// The profile documents shipped with the shell. The beta and stable host names are deployment
// values; the constant tables below must agree with them.
constexpr std::string_view kDevDocument = R"({"name":"dev","label":"Development",)"
    R"("accountBaseUrl":"http://localhost:18080","zuviServerBaseUrl":"http://localhost:8910",)"
    R"("marketplaceUrl":"http://localhost:4546","registryUrl":"http://localhost:4550",)"
    R"("localServices":true,"buildOverlay":"overlay.local.json","friendsRealm":"zuvi-dev"})";
constexpr std::string_view kBetaDocument = R"({"name":"beta","label":"Beta",)"
    R"("accountBaseUrl":"https://account-test.zuvi.app","zuviServerBaseUrl":"https://server-test.zuvi.app",)"
    R"("marketplaceUrl":"https://market-test.zuvi.app","registryUrl":"https://registry-test.zuvi.app",)"
    R"("localServices":false,"buildOverlay":"overlay.test.json","friendsRealm":"zuvi-test"})";
constexpr std::string_view kStableDocument = R"({"name":"stable","label":"Stable",)"
    R"("accountBaseUrl":"https://account.zuvi.app","zuviServerBaseUrl":"https://server.zuvi.app",)"
    R"("marketplaceUrl":"https://market.zuvi.app","registryUrl":"https://registry.zuvi.app",)"
    R"("localServices":false,"buildOverlay":"overlay.production.json","friendsRealm":"zuvi-prod"})";

// The views refer to string literals, so copies of a profile stay valid for the whole run.
constexpr EnvProfile kDev{"dev", "Development", "http://localhost:18080", "http://localhost:8910",
                          "http://localhost:4546", "http://localhost:4550", true, "zuvi-dev",
                          kDevDocument};
constexpr EnvProfile kBeta{"beta", "Beta", "https://account-test.zuvi.app",
                           "https://server-test.zuvi.app", "https://market-test.zuvi.app",
                           "https://registry-test.zuvi.app", false, "zuvi-test", kBetaDocument};
constexpr EnvProfile kStable{"stable", "Stable", "https://account.zuvi.app",
                             "https://server.zuvi.app", "https://market.zuvi.app",
                             "https://registry.zuvi.app", false, "zuvi-prod", kStableDocument};

constexpr std::string_view kRealmInvalid = "friend_realm_not_configured_or_invalid";
constexpr std::string_view kRealmLocalServicesRequired = "friend_realm_local_services_required";
constexpr std::string_view kRealmConflict = "friend_realm_configuration_conflict";

std::string_view strip_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

bool is_local_service_url(std::string_view url, int port) {
  for (const char* host : {"localhost", "127.0.0.1", "[::1]"}) {
    if (url == fmt::format("http://{}:{}", host, port)) return true;
  }
  return false;
}

bool is_realm_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

const EnvProfile& dev_profile() { return kDev; }
const EnvProfile& beta_profile() { return kBeta; }
const EnvProfile& stable_profile() { return kStable; }

ProfileResult parse_env_profile(std::string_view text) {
  // Normalising first lets " Prod " match the alias "prod" and select stable.
  const std::string normalised = unicode_lowercase(trim_unicode_whitespace(text));
  if (normalised == "dev" || normalised == "local" || normalised == "development") return kDev;
  if (normalised == "beta" || normalised == "test" || normalised == "testing" ||
      normalised == "staging")
    return kBeta;
  if (normalised == "stable" || normalised == "prod" || normalised == "production") return kStable;
  // Text of white space alone also ends here, because trimming has emptied it.
  if (normalised.empty())
    return std::unexpected(std::string("ZUVI_DESKTOP_ENV 不能为空；省略该变量才默认 beta。"));
  return std::unexpected(
      fmt::format("不支持的 ZUVI_DESKTOP_ENV: {}；预期 dev/beta/stable 或有效别名。", normalised));
}

ProfileResult env_profile_from_var() {
  // The default covers only an absent value; a variable that is set but blank reaches the parser
  // and yields its error.
  return parse_env_profile(env_text("ZUVI_DESKTOP_ENV").value_or("stable"));
}

ProfileResult current_env_profile(const DesktopRuntimeState& state) {
  auto cached = state.environment_name.get();  // copied under the lock, parsed after it
  // Two layers are tested: the outer optional is empty when the slot could not be read, the inner
  // one when no name has been cached.
  if (!cached || !cached->has_value()) return env_profile_from_var();
  // A cached name that the parser does not know gives an error rather than falling back to the
  // variable.
  return parse_env_profile(**cached);
}

std::string env_or_build_default(const char* variable, const std::optional<std::string>& build_value,
                                 std::string_view fallback) {
  // Trimming serves only the blank test. A value of " x " is returned with its spaces, while "  "
  // moves on to the build value.
  if (auto value = env_text(variable); value && !trim_unicode_whitespace(*value).empty())
    return *value;
  if (build_value && !trim_unicode_whitespace(*build_value).empty()) return *build_value;
  return std::string(fallback);
}

std::string resolve_app_version(const BuildSettings& build) {
  return env_or_build_default("ZUVI_DESKTOP_APP_VERSION", build.app_version, "0.1.0");
}

std::string resolve_account_base_url(const EnvProfile& profile, const BuildSettings& build) {
  return env_or_build_default("ZUVI_DESKTOP_ACCOUNT_BASE_URL", build.account_base_url,
                              profile.account_base_url);
}

std::string resolve_server_base_url(const EnvProfile& profile, const BuildSettings& build) {
  return env_or_build_default("ZUVI_DESKTOP_SERVER_BASE_URL", build.server_base_url,
                              profile.server_base_url);
}

std::string resolve_marketplace_url(const EnvProfile& profile, const BuildSettings& build) {
  return env_or_build_default("ZUVI_DESKTOP_MARKETPLACE_URL", build.marketplace_url,
                              profile.marketplace_url);
}

std::string resolve_registry_url(const EnvProfile& profile, const BuildSettings& build) {
  return env_or_build_default("ZUVI_REGISTRY_URL", build.registry_url, profile.registry_url);
}

std::expected<std::string, std::string> validate_friends_realm(
    std::string_view realm, const std::vector<std::optional<std::string>>& candidates) {
  // The empty test must come first, since front() needs at least one character. "zuvi-dev" passes;
  // "-dev" and "Zuvi" fail, and so does anything over 64 bytes.
  const bool well_formed = !realm.empty() && realm.size() <= 64 && realm.front() != '-' &&
                           std::all_of(realm.begin(), realm.end(), is_realm_byte);
  if (!well_formed) return std::unexpected(std::string(kRealmInvalid));
  // Absent and blank candidates have no say, but every other one must equal the realm after
  // trimming. For "zuvi-test", a candidate " zuvi-test " agrees and "zuvi-prod" is a conflict.
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    const std::string_view trimmed = trim_unicode_whitespace(*candidate);
    if (trimmed.empty()) continue;
    if (trimmed != realm) return std::unexpected(std::string(kRealmConflict));
  }
  return std::string(realm);
}

std::expected<std::string, std::string> resolve_friends_realm(const EnvProfile& profile,
                                                              const BuildSettings& build) {
  // With exceptions off, malformed JSON comes back as a discarded value, which the next test turns
  // into an error code.
  const auto document = nlohmann::json::parse(profile.document, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object())
    return std::unexpected(std::string(kRealmInvalid));
  // Stays empty when the key is missing or not a string, and validate_friends_realm then rejects
  // it.
  std::string realm;
  if (auto it = document.find("friendsRealm"); it != document.end() && it->is_string())
    realm = it->get<std::string>();

  if (profile.is_dev()) {
    const std::string account = env_or_build_default(
        "ZUVI_DESKTOP_ACCOUNT_BASE_URL", build.account_base_url, "http://localhost:18080");
    const std::string server = env_or_build_default(
        "ZUVI_DESKTOP_SERVER_BASE_URL", build.server_base_url, "http://localhost:8910");
    if (!is_local_service_url(strip_trailing_slashes(account), 18080) ||
        !is_local_service_url(strip_trailing_slashes(server), 8910))
      return std::unexpected(std::string(kRealmLocalServicesRequired));
  }

  // The profile's realm is the only source of the result; these three values are merely checked
  // against it.
  return validate_friends_realm(realm, {env_text("ZUVI_FRIENDS_REALM"),
                                        env_text("ZUVI_DESKTOP_FRIENDS_REALM"),
                                        build.expected_friends_realm});
}

}  // namespace zuvi::state
