#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zuvi::platform::gtk {

// Whether the app's own pages are drawn without WebKit's GL compositor. Without a GPU render
// node Mesa runs GL on the processor (llvmpipe: virtual machines, remote desktops, headless
// runs): the compositor then keeps several threads busy for every frame, and the first time a
// page grows a scrolled layer (a streamed reply outgrowing the transcript) it stalls the page for
// half a second or more, keys typed meanwhile included. WebKit's drawing without compositing shows
// the same pages without either cost. Pages of other sites (mini-apps' views) keep WebKit's
// default: they may need WebGL. A value the user set for WebKit's compositing switch wins.
struct CompositingChoice {
  bool draw_without_compositing = false;
  std::string reason;  // one line for the log when drawing without it
};

using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

CompositingChoice choose_compositing(const std::filesystem::path& render_nodes, const EnvironmentReader& environment);

// The machine's: /dev/dri and the process environment.
CompositingChoice choose_compositing();

}  // namespace zuvi::platform::gtk
