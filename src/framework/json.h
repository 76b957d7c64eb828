#pragma once

#include <nlohmann/json.hpp>

namespace zuvi::framework {

// Values the shell sends to pages (command answers, event payloads) keep their keys in the
// order they were written, so records read the same as their documented layout.
using OutJson = nlohmann::ordered_json;

}  // namespace zuvi::framework
