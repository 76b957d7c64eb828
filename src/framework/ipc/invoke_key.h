#pragma once

#include <string>
#include <string_view>

namespace zuvi::framework::ipc {

// A fresh per-process invoke key: 32 lower-case hex digits from the kernel's random source.
// Backends embed it in the bridge script of app pages only; a call carrying any other key is
// never dispatched. Throws std::runtime_error when no random bytes can be had.
std::string generate_invoke_key();

// Compares in time independent of where the texts differ.
bool invoke_key_matches(std::string_view expected, std::string_view given);

}  // namespace zuvi::framework::ipc
