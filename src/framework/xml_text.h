#pragma once

#include <string>
#include <string_view>

namespace zuvi::framework {

// Text placed inside XML or notification markup: "&" first, so the entities added for "<", ">",
// the double quote and the apostrophe are not escaped again.
std::string escape_xml_text(std::string_view text);

}  // namespace zuvi::framework
