#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zuvi::test {

// The whole file as bytes; empty when it cannot be opened.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zuvi::test
