#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"

namespace zuvi::framework {

// Whether a link may be handed to the user's system (browser, mail program): http and https
// links with a host, and mailto links, without blanks or control characters. Anything else
// (local files, network shares such as smb:, javascript: and data: URLs, the schemes of
// installed programs) could open or run something on this machine and is refused; the error
// says why in one line. Commands and backends ask this one rule before the launcher.
Result<void> check_system_link(std::string_view url);

// `text` fit for one log or error line: control characters become '?', and a long text is cut
// (at a character boundary) with "..." after it.
std::string printable_excerpt(std::string_view text, std::size_t max_bytes = 160);

}  // namespace zuvi::framework
