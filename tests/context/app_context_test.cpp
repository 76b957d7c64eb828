/*
 * Pins the built-in configuration to exact values and checks that the context builder refuses
 * damaged ones. Most tests start from built_in_config() or from build_app_context(), which turns a
 * configuration into a context or an error with a message. The failure cases change one input at a
 * time, so each refusal has a single cause. The remaining tests check the version parser and the
 * pixels of the default window icon directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "context/app_context.h"
#include "framework/base64.h"

namespace {

using namespace zuvi::context;

// The key file is base64 over several lines.
std::string base64_decode(std::string text) {
  // The decoder gets one unbroken run of characters. Text it refuses becomes an empty string,
  // which the callers' checks on newline and size then report.
  std::erase(text, '\n');
  return zuvi::framework::base64_decode(text).value_or("");
}

TEST(AppContext, BuiltInConfigurationHasTheShellsSettings) {
  auto built = build_app_context();
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const AppContext& context = *built;
  const AppConfig& config = context.config;

  EXPECT_EQ(config.identity.product_name, "Zuvi");
  EXPECT_EQ(config.identity.identifier, "com.tovu.desktop");
  EXPECT_EQ(context.version, (zuvi::framework::SemVer{1, 1, 7, {}, ""}));
  EXPECT_EQ(config.package.package_name, "tovu-desktop");
  EXPECT_EQ(config.package.description, "Zuvi desktop shell");

  ASSERT_EQ(config.windows.size(), 1u);  // pop-outs are never created from the configuration
  const WindowConfig& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 1440);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.min_width, 960);
  EXPECT_EQ(main.min_height, 640);
  EXPECT_FALSE(main.max_width.has_value());
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.drag_drop_enabled);
  EXPECT_FALSE(main.maximized);
  EXPECT_FALSE(main.use_https_scheme);
  EXPECT_EQ(main.background_color, (Rgba8{5, 5, 8, 255}));

  EXPECT_EQ(config.deep_link_schemes(), (std::vector<std::string>{"zuvi", "tovu"}));
  EXPECT_EQ(config.updater_install_mode(), "passive");
  EXPECT_FALSE(config.security.content_security_policy.has_value());
  EXPECT_EQ(sidecar_file_name(config.sidecars.at(0)), "zuvi-engine");
  EXPECT_EQ(config.sidecars.size(), 5u);

  EXPECT_EQ(context.app_origins().front(), "zuvi-desktop://localhost");
  EXPECT_EQ(context.dev_server_origin, "http://localhost:7157");
  ASSERT_NE(context.assets, nullptr);
  EXPECT_NE(context.assets->resolve("/"), nullptr);
}

TEST(AppContext, UpdaterSettingsHaveTheirFixedShape) {
  const AppConfig config = built_in_config();
  const std::string endpoint = config.updater_endpoint();
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_NE(endpoint.find("/desktop/update/"), std::string::npos) << endpoint;
  // The placeholders must still be unfilled in the configuration; the updater puts in the values
  // when it makes a request.
  EXPECT_TRUE(endpoint.ends_with("?channel=stable&version={{current_version}}&platform={{target}}&arch={{arch}}"))
      << endpoint;

  // The key: Base64 of a minisign public-key file, a comment line ending with the key id, then
  // the algorithm tag "Ed", the same id (little-endian) and a 32-byte Ed25519 key.
  const std::string pubkey = config.updater_pubkey();
  // 152 Base64 characters stand for at most 152 / 4 * 3 = 114 bytes, room for the comment line and
  // the key line.
  ASSERT_EQ(pubkey.size(), 152u);
  const std::string file = base64_decode(pubkey);
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string comment = file.substr(0, newline);
  // The count works with or without a closing newline: if none is found, the subtraction from npos
  // still leaves a huge count, which substr cuts to the rest of the text.
  const std::string key_line = file.substr(newline + 1, file.find('\n', newline + 1) - newline - 1);
  ASSERT_EQ(key_line.size(), 56u);
  const std::string key = base64_decode(key_line);
  // 56 characters decode to 42 bytes: 2 for the tag, 8 for the id and 32 for the key.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  char id[17];
  // The id occupies bytes 2 to 9 with the lowest first, so reading from key[9] down to key[2]
  // gives the written order. Each call writes two digits and a terminator that the next one
  // overwrites; the last lands in id[16]. Without the unsigned cast, a byte such as 0xE1 could be
  // sign-extended and print as "FF".
  for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", static_cast<unsigned char>(key[9 - i]));
  EXPECT_TRUE(comment.ends_with(id)) << comment << " vs " << id;
}

TEST(AppContext, ParseFailuresOfBuiltInValuesFailTheBuild) {
  {
    AppConfig config = built_in_config();
    config.identity.version = "1.1";
    const auto built = build_app_context(config);
    ASSERT_FALSE(built.has_value());
    EXPECT_NE(built.error().message.find("invalid version"), std::string::npos);
  }
  {
    // The first pattern is well formed and the second has an unclosed bracket, so one bad pattern
    // is enough to fail the build.
    constexpr std::array<std::string_view, 2> patterns{"main", "popout:[x"};
    EXPECT_FALSE(build_app_context(built_in_config(), patterns).has_value());
  }
  for (const auto* url : {"localhost:7157", "ftp://localhost:7157", "http://:7157/", "http://user@localhost:7157"}) {
    AppConfig config = built_in_config();
    config.frontend.dev_url = url;
    const auto built = build_app_context(config);
    ASSERT_FALSE(built.has_value()) << url;
    EXPECT_NE(built.error().message.find("development server URL"), std::string::npos) << url;
  }
}

TEST(Semver, TheShellsVersionParsesStrictly) {
  using zuvi::framework::SemVer;
  EXPECT_EQ(SemVer::parse("1.1.7").value(), (SemVer{1, 1, 7, {}, ""}));
  // The pre-release part is split at its dots into identifiers, while the build part stays one
  // string, hyphen included.
  EXPECT_EQ(SemVer::parse("10.0.3-beta.2+build-5").value(), (SemVer{10, 0, 3, {"beta", "2"}, "build-5"}));
  EXPECT_EQ(SemVer::parse("10.0.3-beta.2+build-5").value().to_string(), "10.0.3-beta.2+build-5");
  EXPECT_EQ(SemVer::parse_release("v1.1.7"), SemVer::parse("1.1.7"));  // release feeds may write a "v"
  // Besides missing or extra parts, these cover a leading zero, empty identifiers, a leading space
  // and a number too large for 64 bits. The "v" that parse_release accepts is refused here.
  for (const auto* bad : {"", "1", "1.1", "1.1.7.1", "01.1.7", "1.1.x", "1.1.7-", "1.1.7+", "1..7", "1.1.7-a..b",
                          " 1.1.7", "99999999999999999999.0.0", "v1.1.7"}) {
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
  }
}

TEST(WindowIcon, IsA256SquareOnATransparentMargin) {
  const WindowIcon& icon = default_window_icon();
  ASSERT_EQ(icon.width, 256);
  ASSERT_EQ(icon.height, 256);
  // Four bytes for each pixel: 256 * 256 * 4 = 262144.
  ASSERT_EQ(icon.rgba.size(), 262144u);
  const auto pixel = [&](int x, int y) {
    // Rows are stored one after another from the top, so pixel (20, 128) starts at byte (128 * 256
    // + 20) * 4 = 131152.
    const auto* p = &icon.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  for (const auto& [x, y] : {std::pair{0, 0}, {7, 128}, {128, 7}, {255, 255}, {12, 12}}) {
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;  // margin and rounded corners are clear
  }
  EXPECT_EQ(pixel(20, 128), (std::array<int, 4>{0, 0, 0, 255}));           // the black square
  EXPECT_EQ(pixel(200, 128), (std::array<int, 4>{0xB6, 0x68, 0xFF, 255}));  // the larger violet square
}

}  // namespace
