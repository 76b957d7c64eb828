/*
 * Builds pieces of generated C++ source as strings and writes finished output to disk, replacing a
 * file that is already there.
 */
#include "blob_source.h"

#include <fstream>
#include <stdexcept>

namespace zuvi::context::tools {

std::string cpp_string_literal(std::string_view text) {
  static constexpr char kOctal[] = "01234567";
  std::string out = "\"";
  for (const unsigned char c : text) {
    // '?' is escaped as well, so that two of them in a row cannot start a trigraph.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '\\';
      // Three octal digits are written even for small values, so a digit that follows is not read
      // as part of the escape: a newline and then '1' become \0121.
      out += kOctal[(c >> 6) & 7];
      out += kOctal[(c >> 3) & 7];
      out += kOctal[c & 7];
    }
  }
  out += '"';
  return out;
}

std::string incbin_source(std::string_view symbol, const std::filesystem::path& blob) {
  // The path goes into an assembler string inside a C++ string: escape for both.
  std::string path;
  for (const char c : blob.string()) {
    // Three backslashes go before the character: a quote becomes \\\" in the source, which C++
    // reads as \" and the assembler as a plain quote.
    if (c == '"' || c == '\\') path += "\\\\\\";
    path += c;
  }
  const std::string sym(symbol);
  return "asm(\".pushsection .rodata\\n\"\n"
         "    \".balign 16\\n\"\n"
         "    \".globl " + sym + "\\n\"\n"
         "    \".hidden " + sym + "\\n\"\n"
         "    \"" + sym + ":\\n\"\n"
         "    \".incbin \\\"" + path + "\\\"\\n\"\n"
         "    \".byte 0\\n\"\n"  // keeps the symbol inside the section even for an empty blob
         "    \".popsection\\n\");\n"
         "extern \"C\" const unsigned char " + sym + "[];\n";
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  // Tested after close, since buffered bytes may fail only when they are flushed; a failed open
  // also ends up here.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zuvi::context::tools
