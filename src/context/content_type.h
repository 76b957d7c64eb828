#pragma once

#include <string>
#include <string_view>

namespace zuvi::context {

// The content type of an asset. A known extension decides (so an SVG is never taken for plain
// XML by its first bytes); only files with an unknown extension are recognised by their first
// bytes; anything else is "application/octet-stream".
std::string content_type_for(std::string_view path, std::string_view content);

}  // namespace zuvi::context
