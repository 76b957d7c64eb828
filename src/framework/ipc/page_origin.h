#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvi::framework::ipc {

// The origin of a URL in its serialised form: lower-case scheme "://" lower-case host, then
// ":" port when one is given (e.g. "zuvi-desktop://localhost", "http://localhost:7157").
// Nothing for a text that is not an absolute URL with a host, or whose authority carries user
// information (such a URL names a different host than it seems to).
std::optional<std::string> origin_of(std::string_view url);

}  // namespace zuvi::framework::ipc
