/*
 * Exercises the building blocks of an update check with literal inputs: version ordering, the
 * match between a signed comment and the offered version, endpoint templates, release dates, feed
 * parsing and configuration checks. The tests share no state and need no server, so they can run
 * in any order. Most are tables of accepted and rejected inputs, with the failing input streamed
 * into the message.
 */
#include <gtest/gtest.h>

#include "framework/semver.h"
#include "update/updater.h"

namespace zuvi::update {
namespace {

TEST(SemVerTest, OrdersByPrecedence) {
  // Numbers compare as numbers, so 1.9.0 is below 1.10.0 and beta.2 below beta.11, although plain
  // text order says the opposite. A pre-release sorts before its release, a numeric identifier
  // before an alphabetic one, and a shorter list before a longer one that it begins.
  const std::pair<const char*, const char*> ascending[] = {
      {"1.1.7", "1.1.8"},         {"1.1.7", "1.2.0"},          {"1.9.0", "1.10.0"},
      {"1.2.0-beta.1", "1.2.0"},  {"1.2.0-alpha", "1.2.0-beta"}, {"1.2.0-beta.2", "1.2.0-beta.11"},
      {"1.2.0-1", "1.2.0-alpha"}, {"1.2.0-beta", "1.2.0-beta.1"},
  };
  for (const auto& [low, high] : ascending) {
    EXPECT_LT(*SemVer::parse(low), *SemVer::parse(high)) << low << " < " << high;
    EXPECT_GT(*SemVer::parse(high), *SemVer::parse(low)) << high << " > " << low;
  }
  // Build metadata has no weight in the order, and parse_release takes the leading v, so both
  // sides compare as 1.2.0.
  EXPECT_EQ(compare(*SemVer::parse("1.2.0+build.5"), *SemVer::parse_release("v1.2.0")), std::strong_ordering::equal);
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-be/ta", "../1.2.3"}) {
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
  }
}

TEST(UpdaterPartsTest, TheSignedCommentMustCarryTheFeedVersion) {
  const std::pair<const char*, bool> cases[] = {
      {"timestamp:1765000000\tfile:zuvi-desktop-1.2.0-linux-x86_64.tar.gz", true},
      {"timestamp:1765000000\tfile:zuvi_v1.2.0.tar.gz", true},
      {"timestamp:1765000000\tfile:zuvi-1.2.0", true},
      {"version:v1.2.0 file:anything.tar.gz", true},  // an explicit version decides alone
      {"timestamp:1765000000\tfile:zuvi-desktop-1.1.0-linux-x86_64.tar.gz", false},  // an older release
      {"timestamp:1765000000\tfile:zuvi-11.2.0.tar.gz", false},
      {"timestamp:1765000000\tfile:zuvi-1.2.0.1.tar.gz", false},
      {"timestamp:1765000000\tfile:zuvi-1.2.0-rc1.tar.gz", false},  // its pre-release
      {"timestamp:1765000000\tfile:zuvi-1.2.00.tar.gz", false},
      {"version:1.3.0\tfile:zuvi-1.2.0.tar.gz", false},
      {"version:1.2.0-beta.1", false},
      {"timestamp:1765000000", false},  // names nothing it could be bound by
      {"", false},
  };
  for (const auto& [comment, accepted] : cases) {
    EXPECT_EQ(check_signed_version(comment, "1.2.0").has_value(), accepted) << comment;
  }
  // The wording depends on which field decided: the file name is quoted when there is no version
  // field, otherwise the signed version is.
  EXPECT_EQ(check_signed_version("file:zuvi-1.1.0.tar.gz", "1.2.0").error().message,
            "the update package is signed as zuvi-1.1.0.tar.gz, which is not the offered version 1.2.0");
  EXPECT_EQ(check_signed_version("version:1.3.0", "1.2.0").error().message,
            "the update package is signed for version 1.3.0, not for the offered version 1.2.0");
  EXPECT_TRUE(check_signed_version("file:zuvi-1.2.0-beta.1.tar.gz", "1.2.0-beta.1"));
}

TEST(UpdaterPartsTest, FillsTheEndpointTemplateInBothForms) {
  // Values are percent-encoded as they go in: + becomes %2B and the space %20, since a bare + in a
  // query is often read as a space.
  EXPECT_EQ(fill_endpoint_template("https://h/desktop/update/f?version={{current_version}}&platform={{target}}&arch={{arch}}",
                                   "1.1.7+b 2", "linux", "x86_64"),
            "https://h/desktop/update/f?version=1.1.7%2Bb%202&platform=linux&arch=x86_64");
  // Placeholders whose braces are already percent-encoded are filled too, with hex digits in
  // either case. This template has no arch placeholder, so that argument leaves no trace.
  EXPECT_EQ(fill_endpoint_template("https://h/u?v=%7B%7Bcurrent_version%7D%7D&t=%7b%7btarget%7d%7d", "1.1.7", "linux",
                                   "x86_64"),
            "https://h/u?v=1.1.7&t=linux");
}

TEST(UpdaterPartsTest, RendersReleaseDates) {
  // Z is written out as +00:00, while a fraction and a non-zero offset are kept as given, with no
  // conversion to UTC.
  EXPECT_EQ(render_release_date("2026-01-02T03:04:05Z"), "2026-01-02 03:04:05 +00:00");
  EXPECT_EQ(render_release_date("2026-01-02T03:04:05.250+08:00"), "2026-01-02 03:04:05.250 +08:00");
  // A date needs a time and an offset, and the offset needs its colon; otherwise the result is
  // nullopt.
  for (const char* bad : {"2026-01-02", "yesterday", "2026-01-02T03:04:05", "2026-01-02T03:04:05+0800"}) {
    EXPECT_EQ(render_release_date(bad), std::nullopt) << bad;
  }
}

TEST(UpdaterPartsTest, ParsesTheReleaseFeedAndRejectsBadOnes) {
  // The smallest feed that parses: notes and date may be absent and then come back as nullopt.
  const auto release = parse_release_feed(
      R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"c2ln"}}})",
      "linux-x86_64", "1.1.7");
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->version, "1.2.0");
  EXPECT_EQ(release->target, "linux-x86_64");
  EXPECT_EQ(release->notes, std::nullopt);
  EXPECT_EQ(release->date, std::nullopt);

  // Each feed breaks one requirement, in order: valid JSON, an object at the top, a semantic
  // version, an entry for the requested target, an accepted URL scheme, a signature, and a date
  // that is a string. So an absent date is fine, but one of the wrong type rejects the feed.
  const char* bad_feeds[] = {
      "not json",
      R"(["1.2.0"])",
      R"({"version":"one","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"c2ln"}}})",
      R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://h/p","signature":"c2ln"}}})",
      R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"file:///etc/passwd","signature":"c2ln"}}})",
      R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
      R"({"version":"1.2.0","pub_date":7,"platforms":{"linux-x86_64":{"url":"https://h/p","signature":"c2ln"}}})",
  };
  for (const char* feed : bad_feeds) EXPECT_FALSE(parse_release_feed(feed, "linux-x86_64", "1.1.7")) << feed;
}

TEST(UpdaterPartsTest, RefusesAnUnusableConfiguration) {
  UpdaterConfig config{.endpoints = {"https://h/u"}, .pubkey = "bad", .current_version = "1.1.7"};
  EXPECT_FALSE(Updater::create(config));
  config.endpoints = {"ftp://h/u"};
  EXPECT_FALSE(Updater::create(config));
}

}  // namespace
}  // namespace zuvi::update
