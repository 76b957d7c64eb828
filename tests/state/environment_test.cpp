/*
 * Pins how environment variables, build values and defaults combine into the profile, service
 * URLs, friends realm and home folder, and checks the text, host and path helpers apart. The table
 * tests that touch variables build a new ScopedEnv in each pass and set or unset what the row
 * depends on, so no row leans on the one before. Profile and realm results are folded into one
 * string, with failures prefixed by "error:", so a single column covers both outcomes. Error texts
 * are compared whole, so rewording one breaks these tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "scoped_env.h"
#include "state/env_profile.h"
#include "state/home_dir.h"
#include "state/loopback_host.h"
#include "state/runtime_state.h"
#include "state/unicode_text.h"

using namespace zuvi::state;

namespace {
const std::string kEmptyProfile = "ZUVI_DESKTOP_ENV 不能为空；省略该变量才默认 beta。";
// The message quotes the value after trimming and lower-casing, not as it was typed: " QA " is
// reported as "qa".
std::string unsupported(const std::string& value) {
  return "不支持的 ZUVI_DESKTOP_ENV: " + value + "；预期 dev/beta/stable 或有效别名。";
}
std::string outcome(const ProfileResult& result) {
  return result ? std::string(result->name) : "error:" + result.error();
}
}  // namespace

TEST(EnvProfile, SelectionByVariableAndItsErrorTexts) {
  struct Case {
    // nullopt leaves the variable unset, which selects a profile; an empty string sets it to
    // nothing, which is an error. The two must stay distinct.
    std::optional<std::string> value;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "stable"},
      {"  PROD \t", "stable"},
      {"production", "stable"},
      {"Local", "dev"},
      {"development", "dev"},
      {"staging", "beta"},
      {"TESTING", "beta"},
      {"\xE3\x80\x80" "beta\xC2\x85", "beta"},  // U+3000 and NEL are white space here
      {"", "error:" + kEmptyProfile},
      {"   ", "error:" + kEmptyProfile},
      {" QA ", "error:" + unsupported("qa")},
      {"\xEF\xBB\xBF" "dev", "error:" + unsupported("\xEF\xBB\xBF" "dev")},  // BOM is not trimmed
      {"\xC4\xB0X", "error:" + unsupported("i\xCC\x87x")},               // full lower-casing
      {"\xFF", "stable"},  // not valid UTF-8: read as unset
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    if (c.value) env.set("ZUVI_DESKTOP_ENV", *c.value);
    else env.unset("ZUVI_DESKTOP_ENV");
    EXPECT_EQ(outcome(env_profile_from_var()), c.expected) << c.value.value_or("<unset>");
  }
}

TEST(EnvProfile, TheCachedNameWinsUntilItsGroupIsPoisoned) {
  ScopedEnv env;
  env.set("ZUVI_DESKTOP_ENV", "dev");
  DesktopRuntimeState state;
  EXPECT_EQ(outcome(current_env_profile(state)), "dev");
  ASSERT_TRUE(state.environment_name.set(std::string("beta")));
  // With the variable gone, a fresh read would give stable, so the beta below can only come from
  // the cached name.
  env.unset("ZUVI_DESKTOP_ENV");
  EXPECT_EQ(outcome(current_env_profile(state)), "beta");
  // An exception leaving the callback poisons the guard. The lookup then ignores the stored beta
  // and reads the variable, which is unset by now, hence stable.
  EXPECT_THROW(state.environment_name.with([](auto&) -> void { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(outcome(current_env_profile(state)), "stable");  // the variable again
}

// A value that is blank after trimming counts as missing and the next source is tried, but the
// value finally chosen is returned with its own spaces. The em space (U+2003) counts as blank too.
TEST(EnvOrBuildDefault, VariableThenBuildValueThenDefault) {
  ScopedEnv env;
  const std::optional<std::string> build = " https://build.example ";
  env.set("ZUVI_DESKTOP_MARKETPLACE_URL", "  https://m.example  ");
  EXPECT_EQ(env_or_build_default("ZUVI_DESKTOP_MARKETPLACE_URL", build, "d"), "  https://m.example  ");
  env.set("ZUVI_DESKTOP_MARKETPLACE_URL", " \xE2\x80\x83 ");
  EXPECT_EQ(env_or_build_default("ZUVI_DESKTOP_MARKETPLACE_URL", build, "d"), " https://build.example ");
  EXPECT_EQ(env_or_build_default("ZUVI_DESKTOP_MARKETPLACE_URL", std::string("  "), "d"), "d");

  env.unset("ZUVI_DESKTOP_APP_VERSION");
  EXPECT_EQ(resolve_app_version(), "1.1.7");
  // Empty build settings bring out the last fallback, 0.1.0, while the call without arguments is
  // tied to the version set for this build and changes with it.
  EXPECT_EQ(resolve_app_version(BuildSettings{}), "0.1.0");
  EXPECT_EQ(resolve_account_base_url(dev_profile(), BuildSettings{}), "http://localhost:18080");
}

TEST(FriendsRealm, ProfileRealmIsOnlyEverConfirmed) {
  struct Case {
    const EnvProfile* profile;
    std::vector<std::pair<std::string, std::string>> vars;
    std::string expected;
  };
  // The two errors show which check stopped a row. The dev profile must first have local account
  // and server URLs, so a conflict in a dev row means that both URLs passed, trailing slashes and
  // the bracketed IPv6 host included, and only the realm comparison failed.
  const std::string conflict = "error:friend_realm_configuration_conflict";
  const std::string local_required = "error:friend_realm_local_services_required";
  const Case cases[] = {
      {&stable_profile(), {}, "zuvi-prod"},
      {&stable_profile(), {{"ZUVI_FRIENDS_REALM", "  zuvi-prod \t"}}, "zuvi-prod"},
      {&stable_profile(), {{"ZUVI_DESKTOP_FRIENDS_REALM", "zuvi-dev"}}, conflict},
      {&stable_profile(), {{"ZUVI_FRIENDS_REALM", std::string(65, 'a')}}, conflict},
      {&beta_profile(), {}, conflict},
      {&dev_profile(), {}, local_required},  // the shipped account URL is not local
      {&dev_profile(),
       {{"ZUVI_DESKTOP_ACCOUNT_BASE_URL", "http://127.0.0.1:18080///"},
        {"ZUVI_DESKTOP_SERVER_BASE_URL", "http://[::1]:8910"}},
       conflict},
      {&dev_profile(),
       {{"ZUVI_DESKTOP_ACCOUNT_BASE_URL", "http://LOCALHOST:18080"},
        {"ZUVI_DESKTOP_SERVER_BASE_URL", "http://localhost:8910"}},
       local_required},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    // Clears what the rows may set, so that a realm or URL exported in the developer's shell
    // cannot change a result.
    for (const char* name : {"ZUVI_FRIENDS_REALM", "ZUVI_DESKTOP_FRIENDS_REALM",
                             "ZUVI_DESKTOP_ACCOUNT_BASE_URL", "ZUVI_DESKTOP_SERVER_BASE_URL"})
      env.unset(name);
    for (const auto& [name, value] : c.vars) env.set(name, value);
    auto realm = resolve_friends_realm(*c.profile);
    EXPECT_EQ(realm ? *realm : "error:" + realm.error(), c.expected) << c.profile->name;
  }

  // A build without an expected realm lets every profile pass with its own realm.
  ScopedEnv env;
  env.unset("ZUVI_FRIENDS_REALM").unset("ZUVI_DESKTOP_FRIENDS_REALM");
  EXPECT_EQ(resolve_friends_realm(beta_profile(), BuildSettings{}).value_or("?"), "zuvi-test");
  // With no expected realm only the form of the name is checked: a leading hyphen or a capital is
  // refused, and 64 characters are still accepted.
  EXPECT_EQ(validate_friends_realm("-zuvi", {}).error(), "friend_realm_not_configured_or_invalid");
  EXPECT_EQ(validate_friends_realm("Zuvi", {}).error(), "friend_realm_not_configured_or_invalid");
  EXPECT_EQ(validate_friends_realm(std::string(64, 'z'), {}).value_or("?"), std::string(64, 'z'));
}

TEST(HomeDir, ResolutionOrderAndNormalisation) {
  const char* all[] = {"ZUVI_HOME",         "ZUVI_DESKTOP_HOME", "ZUVI_BUILDER_HOME",
                       "TOVU_DESKTOP_HOME", "TOVU_BUILDER_HOME", "HOME",
                       "USERPROFILE"};
  struct Case {
    std::vector<std::pair<std::string, std::string>> vars;
    std::optional<std::string> expected;
  };
  // ZUVI_HOME is taken as the folder itself, while the other variables name a parent that gets
  // .tovu appended. A blank ZUVI_HOME is skipped, but an empty ZUVI_DESKTOP_HOME still wins over
  // HOME and resolves to the working folder. Relative values are joined to /w, and surplus ".."
  // steps stop at the root: /w/../../../x becomes /x.
  const Case cases[] = {
      {{{"ZUVI_HOME", " \xEF\xBB\xBF "}, {"USERPROFILE", "/users/u"}}, "/users/u/.tovu"},
      {{{"ZUVI_HOME", "data"}}, "/w/data"},
      {{{"ZUVI_HOME", "/a/../b/./c/"}}, "/b/c"},
      {{{"ZUVI_HOME", "../../../x"}}, "/x"},
      {{{"ZUVI_DESKTOP_HOME", ""}, {"HOME", "/home/h"}}, "/w/.tovu"},  // presence decides
      {{{"TOVU_BUILDER_HOME", "rel"}, {"HOME", "/home/h"}}, "/w/rel/.tovu"},
      {{{"HOME", "/home/h"}, {"USERPROFILE", "/users/u"}}, "/home/h/.tovu"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    // HOME is normally set on a developer's machine; without this the row with no variables would
    // find a home.
    for (const char* name : all) env.unset(name);
    for (const auto& [name, value] : c.vars) env.set(name, value);
    auto home = resolve_home_dir_in(std::filesystem::path("/w"));
    EXPECT_EQ(home ? std::optional<std::string>(home->string()) : std::nullopt, c.expected)
        << (c.vars.empty() ? "<none>" : c.vars.front().first);
  }
  ScopedEnv env;
  // The path is absolute and would not need a working folder to resolve, yet the lookup still
  // gives no result without one.
  env.set("ZUVI_HOME", "/x");
  EXPECT_FALSE(resolve_home_dir_in(std::nullopt));  // working folder unreadable
}

// The difference shows in the callers' tests above: a ZUVI_HOME holding only spaces and a BOM is
// blank, while a BOM before "dev" makes the profile name unsupported.
TEST(TextTrims, SettingTrimAndWhiteSpaceTrimDifferOnlyInNelAndBom) {
  const std::string nel = "\xC2\x85", bom = "\xEF\xBB\xBF", nbsp = "\xC2\xA0", ideo = "\xE3\x80\x80";
  EXPECT_EQ(trim_setting_text(nel + "a" + nel), nel + "a" + nel);
  EXPECT_EQ(trim_unicode_whitespace(nel + "a" + nel), "a");
  EXPECT_EQ(trim_setting_text(bom + "a" + bom), "a");
  EXPECT_EQ(trim_unicode_whitespace(bom + "a" + bom), bom + "a" + bom);
  // The list deduces one function pointer type, so both trims must keep the same signature for
  // this loop to compile.
  for (auto trim : {trim_setting_text, trim_unicode_whitespace}) {
    EXPECT_EQ(trim(" \t\r\n\v\f" + nbsp + ideo + "a b" + ideo), "a b");
    EXPECT_EQ(trim(nbsp + ideo), "");
    EXPECT_EQ(trim("\xFF a \xFF"), "\xFF a \xFF");  // broken bytes are not white space
  }
}

TEST(LoopbackHost, ExactForms) {
  // Names match in any case, and the IPv4 range is recognised by its leading "127.", dot included.
  // Brackets around an IPv6 address must be removed before the call, as "[::1]" is refused below.
  for (const char* host : {"::1", "LocalHost", "localhost", "127.0.0.1", "127.1.2.3", "127."})
    EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"[::1]", "127", "localhost.", "0.0.0.0", "", "::1 ", "128.0.0.1"})
    EXPECT_FALSE(is_loopback_host(host)) << host;
}

TEST(PathList, FilterOtherPathsComparesByComponent) {
  // "/a", "/a/" and "//a/./" all name the excluded folder and drop out; "/A" differs by case and
  // "/a/b" by a component. The empty entry between the two colons is kept in its place.
  EXPECT_EQ(filter_other_paths("/a::/b/c:/a/:/A://a/./:/a/b", "/a"),
            (std::vector<std::string>{"", "/b/c", "/A", "/a/b"}));
  EXPECT_EQ(filter_other_paths("", "/a"), (std::vector<std::string>{""}));
  EXPECT_EQ(filter_other_paths("rel:./rel", "rel"), (std::vector<std::string>{}));
}
