#pragma once

#include <filesystem>
#include <optional>

#include "services/service_host.h"

namespace zuvi::services {

// The user's own folder for commands: $XDG_BIN_HOME when absolute, else ~/.local/bin; none
// without either.
std::optional<std::filesystem::path> user_bin_dir(const ServiceHost& host);

// Puts the installed tool on the user's shells' PATH the way this platform does it: a symbolic
// link "zuvi" in the user's bin folder (created when missing) pointing at `installed`. An
// existing entry is replaced only when it is one of our links; anything else is left alone
// with an error line. A link "tovu" of ours (the retired alias) is removed, a foreign one kept.
// When the folder is not on PATH one more line says how to make the command reachable.
// Nothing here fails the caller: every problem is a console line.
void link_cli_into_user_bin(ServiceHost& host, const std::filesystem::path& installed);

}  // namespace zuvi::services
