/*
 * Checks the exact text of the content policy built from an app scheme and lists of service and
 * image origins, first with usable input and then with input that must be dropped.
 */
#include "core/shell/page_content_policy.h"

#include <gtest/gtest.h>

namespace zuvi::core {
namespace {

TEST(PageContentPolicy, LimitsOnlyImageMediaFontAndStyleLoads) {
  // Paths are cut off, so both service entries shrink to one origin that is listed once; hosts
  // come out in lower case.
  const auto policy = page_content_policy({.app_scheme = "zuvi-desktop",
                                           .service_origins = {"http://127.0.0.1:5231/api", "http://127.0.0.1:5231"},
                                           .image_origins = {"https://Account.Example.com/v1/"}});
  EXPECT_EQ(policy,
            "img-src 'self' zuvi-desktop: data: blob: http://127.0.0.1:5231 https://account.example.com; "
            "media-src 'self' zuvi-desktop: data: blob: http://127.0.0.1:5231; "
            "font-src 'self' zuvi-desktop: data:; style-src 'self' zuvi-desktop: 'unsafe-inline'");
  for (const char* untouched : {"default-src", "frame-src", "connect-src", "script-src"})
    EXPECT_EQ(policy.find(untouched), std::string::npos) << untouched;
}

// Values are joined into a text where ";" starts a new directive, so a bad entry is left out
// whole, not repaired. The scheme here would otherwise add a script-src of its own.
TEST(PageContentPolicy, LeavesOutWhatIsNoPlainWebOrigin) {
  const auto policy = page_content_policy(
      {.app_scheme = "zuvi-desktop; script-src *",
       .service_origins = {"ftp://127.0.0.1:21", "not a url", "http://user@evil.example", "javascript:alert(1)"},
       .image_origins = {"https://a.example;img-src *", "https://*.example"}});
  EXPECT_EQ(policy,
            "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; style-src 'self' "
            "'unsafe-inline'");
}

}  // namespace
}  // namespace zuvi::core
