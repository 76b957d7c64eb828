#include <gtest/gtest.h>

#include "native_views/native_view_command.h"
#include "native_views/native_view_rules.h"

using namespace zuvi::native_views;
using nlohmann::json;

TEST(NativeViewRules, UrlRuleAcceptsHttpWithHostAndExactAboutBlank) {
  struct Case {
    const char* input;
    const char* expected;  // normalised text, or the error
  };
  const Case cases[] = {
      {"https://example.com/path?q=1#f", "https://example.com/path?q=1#f"},
      {"HTTP://Example.COM", "http://example.com/"},
      {"http://127.0.0.1:8080/a b", "http://127.0.0.1:8080/a%20b"},
      {"https://example.com:443/", "https://example.com/"},
      {"http://[::1]:9/x", "http://[::1]:9/x"},
      {"about:blank", "about:blank"},
      {"https://user:pass@example.com/", "unsupported_url"},
      {"https://user@example.com/", "unsupported_url"},
      {"file:///etc/passwd", "unsupported_url"},
      {"javascript:alert(1)", "unsupported_url"},
      {"data:text/html,hi", "unsupported_url"},
      {"about:blank#x", "unsupported_url"},
      {"about:srcdoc", "unsupported_url"},
      {"ABOUT:blank", "unsupported_url"},
      {"plain words", "invalid_url"},
      {"", "invalid_url"},
      {"https://", "invalid_url"},
      {"http://exa mple.com/", "invalid_url"},
      {"http://example.com:99999/", "invalid_url"},
  };
  for (const auto& c : cases) {
    const auto parsed = check_native_view_url(c.input);
    EXPECT_EQ(parsed ? parsed->href : parsed.error(), c.expected) << c.input;
  }
}

TEST(NativeViewRules, BoundsFormsAndRange) {
  EXPECT_TRUE(read_bounds(json{{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"extra", "x"}}));
  EXPECT_TRUE(read_bounds(json::array({0, 0, 1, 1})));
  for (const json& bad : {json(nullptr), json("0,0,1,1"), json::array({0, 0, 1}), json::array({0, 0, 1, 1, 1}),
                          json::array({0, "0", 1, 1}), json{{"x", 0}, {"y", 0}, {"width", 1}}})
    EXPECT_FALSE(read_bounds(bad)) << bad;

  using zuvi::framework::ViewRect;
  EXPECT_TRUE(bounds_are_valid(ViewRect{0, 0, 1, 1}));
  EXPECT_TRUE(bounds_are_valid(ViewRect{29000, 0, 1000, 1}));
  for (const ViewRect& bad : {ViewRect{0, 0, 0.5, 1}, ViewRect{-1, 0, 10, 10}, ViewRect{29000, 0, 1000.5, 1},
                              ViewRect{0, 0, 1, std::numeric_limits<double>::infinity()},
                              ViewRect{0, std::numeric_limits<double>::quiet_NaN(), 1, 1}})
    EXPECT_FALSE(bounds_are_valid(bad));
}

TEST(NativeViewRules, OwnerTexts) {
  EXPECT_TRUE(is_valid_client(std::string(96, 'a')));
  EXPECT_TRUE(is_valid_client("A-z_9"));
  for (const std::string& bad : {std::string(97, 'a'), std::string(), std::string("a.b"), std::string("a b"),
                                std::string("\xc3\xa9")})
    EXPECT_FALSE(is_valid_client(bad)) << bad;
  EXPECT_TRUE(is_valid_app_id(std::string(128, 'a')));
  EXPECT_TRUE(is_valid_app_id("9app.x-y_z"));
  for (const std::string& bad : {std::string(129, 'a'), std::string(), std::string("-a"), std::string(".a"),
                                std::string("_a"), std::string("a/b"), std::string("a\xc3\xa9")})
    EXPECT_FALSE(is_valid_app_id(bad)) << bad;
  EXPECT_TRUE(is_valid_partition("0123456789abcdefABCDEF0123456789"));
  EXPECT_FALSE(is_valid_partition(std::string(31, 'a')));
  EXPECT_FALSE(is_valid_partition(std::string(33, 'a')));
  EXPECT_FALSE(is_valid_partition(std::string(31, 'a') + "g"));
}

TEST(NativeViewRules, UserAgentAndEphemeral) {
  const json ok = std::string(1024, 'a');
  EXPECT_EQ(read_user_agent(&ok)->value(), std::string(1024, 'a'));
  const json null_value = nullptr;
  EXPECT_FALSE(read_user_agent(&null_value)->has_value());
  EXPECT_FALSE(read_user_agent(nullptr)->has_value());
  for (const json& bad : {json(""), json("   "), json(std::string(1025, 'a')), json("a\tb"), json("caf\xc3\xa9"), json(1)})
    EXPECT_EQ(read_user_agent(&bad).error(), "invalid_user_agent") << bad;

  const json yes = true;
  EXPECT_TRUE(*read_ephemeral_flag(&yes));
  EXPECT_FALSE(*read_ephemeral_flag(&null_value));
  const json text = "true";
  EXPECT_EQ(read_ephemeral_flag(&text).error(), "invalid_ephemeral");
}

TEST(NativeViewRules, BoundsOfCreateAndLayoutBecomeFloatsOtherDataStaysAsItWas) {
  const json placed = place_bounds_in_window("create", {{"bounds", {{"x", 10}, {"y", -0.0}, {"width", 300}, {"height", 200}}}});
  EXPECT_EQ(placed.dump(), R"({"bounds":{"height":200,"width":300,"x":10.0,"y":0.0}})");
  for (const json& untouched : {json{{"bounds", {{"x", "10"}, {"y", 20}}}}, json{{"bounds", json::array({1, 2, 3, 4})}},
                                json{{"url", "x"}}, json(nullptr)})
    EXPECT_EQ(place_bounds_in_window("layout", untouched), untouched);
  const json other{{"bounds", {{"x", 10}, {"y", 20}}}};
  EXPECT_EQ(place_bounds_in_window("navigate", other).dump(), other.dump());
}
