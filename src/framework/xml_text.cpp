/*
 * Escapes in one pass over the input, so an ampersand it writes is not read again: "a<b" becomes
 * "a&lt;b".
 */
#include "framework/xml_text.h"

namespace zuvi::framework {

std::string escape_xml_text(std::string_view text) {
  std::string out;
  // A lower bound, since entities lengthen the text.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace zuvi::framework
