#pragma once

#include <string>
#include <vector>

namespace zuvi::core {

// What the app's pages may load images, media, fonts and style sheets from.
struct PageLoadSources {
  std::string app_scheme;                    // the scheme the pages are served from
  std::vector<std::string> service_origins;  // local services: images and media
  std::vector<std::string> image_origins;    // further image origins (the account service's avatars)
};

// The Content-Security-Policy of the app's pages. It limits only image, media, font and style
// loads: a reply's image spelled past the renderer is still refused by the web view, while
// frames, scripts and fetches to services are left alone. An origin that is not a plain http(s)
// origin is left out.
std::string page_content_policy(const PageLoadSources& sources);

}  // namespace zuvi::core
