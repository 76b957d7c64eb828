/*
 * Builds the Content-Security-Policy text for the pages from their own scheme and two lists of
 * URLs. Each URL is reduced to its origin, filtered and added once to a space-separated source
 * list. The order of assembly matters, because the media list is a copy of the image list taken
 * partway through.
 */
#include "core/shell/page_content_policy.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "framework/ipc/page_origin.h"

namespace zuvi::core {

namespace {

// A source expression for an http(s) URL's origin, or none: nothing that could end or extend
// the policy (spaces, ";", ",", quotes) gets in.
std::optional<std::string> web_origin(std::string_view url) {
  auto origin = framework::ipc::origin_of(url);
  if (!origin) return std::nullopt;
  if (!origin->starts_with("http://") && !origin->starts_with("https://")) return std::nullopt;
  // Square brackets are allowed for IPv6 literals; one character outside this set rejects the
  // whole origin.
  const bool plain = std::ranges::all_of(*origin, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '.' || c == '-' ||
           c == '[' || c == ']';
  });
  if (!plain) return std::nullopt;
  return origin;
}

void append_origins(std::string& list, const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    auto origin = web_origin(url);
    if (!origin || list.find(" " + *origin + " ") != std::string::npos ||
        list.ends_with(" " + *origin))
      continue;
    list += " " + *origin;
  }
}

}  // namespace

std::string page_content_policy(const PageLoadSources& sources) {
  std::string own = "'self'";
  // An empty scheme, or one with other characters such as capitals, is left out, and 'self' stands
  // alone.
  const bool scheme_ok = !sources.app_scheme.empty() && std::ranges::all_of(sources.app_scheme, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  if (scheme_ok) own += " " + sources.app_scheme + ":";
  std::string images = own + " data: blob:";
  append_origins(images, sources.service_origins);
  // Copied before the image origins are appended, so those hosts may supply images but not media.
  std::string media = images;
  append_origins(images, sources.image_origins);
  return "img-src " + images + "; media-src " + media + "; font-src " + own + " data:; style-src " + own +
         " 'unsafe-inline'";
}

}  // namespace zuvi::core
