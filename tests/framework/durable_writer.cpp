// Helper of the durable-writer crash test: replaces the file named by its argument with version
// after version (one letter repeated over 64 KiB) until it is killed.
#include <string>

#include "framework/durable_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (unsigned n = 1;; ++n) {
    (void)zuvi::framework::replace_file_with(argv[1], std::string(64 * 1024, static_cast<char>('a' + n % 26)));
  }
}
