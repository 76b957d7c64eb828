#pragma once

#include <string_view>

// Settings fixed when the build is configured (CMake cache entries of src/context).
namespace zuvi::context::build_config {

extern const std::string_view kVersion;           // the project version, e.g. "1.1.7"
extern const std::string_view kUpdaterEndpoint;   // with {{current_version}}, {{target}}, {{arch}}
extern const std::string_view kUpdaterPubkey;     // Base64 of a minisign public-key file
extern const bool kFrontendDevServer;             // pages from the dev server instead of the table
extern const std::string_view kDevServerUrl;      // e.g. "http://localhost:7157"

}  // namespace zuvi::context::build_config
