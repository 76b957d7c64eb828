/*
 * Decides by a fixed order of checks, where the first that applies wins: the user's own WebKit
 * setting, then a request for software GL, then the lack of a render node. The folder and the
 * environment are passed in, so the decision can run on made-up ones.
 */
#include "platform/gtk/compositing_choice.h"

#include <cstdlib>
#include <system_error>

namespace zuvi::platform::gtk {

namespace {

// A folder that is missing or cannot be read counts as having no node, since the error ends the
// loop.
bool has_render_node(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Mesa's own switch for software GL: any value but "0" or "false" turns it on.
bool forced_software(const std::optional<std::string>& value) {
  return value && !value->empty() && *value != "0" && *value != "false";
}

}  // namespace

CompositingChoice choose_compositing(const std::filesystem::path& render_nodes, const EnvironmentReader& environment) {
  // Being set is enough, even to an empty value.
  if (environment("WEBKIT_DISABLE_COMPOSITING_MODE")) return {};  // WebKit follows the user's value itself
  if (forced_software(environment("LIBGL_ALWAYS_SOFTWARE"))) {
    return {true, "LIBGL_ALWAYS_SOFTWARE asks for software GL"};
  }
  if (!has_render_node(render_nodes)) {
    return {true, "no GPU render node in " + render_nodes.string()};
  }
  return {};
}

CompositingChoice choose_compositing() {
  return choose_compositing("/dev/dri", [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace zuvi::platform::gtk
