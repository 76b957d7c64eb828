// Helper of the durable-writer crash test: replaces the file named by its first argument with
// version after version (one letter repeated over the given number of bytes) until it is killed.
// With "named" it writes as on a file system without unnamed temporary files. It writes one
// byte to standard output once the first version is in place, so the test kills it while it is
// writing, not while it is starting.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/durable_file.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  if (std::string_view(argv[3]) == "named") zuvi::framework::set_unnamed_temporaries_for_testing(false);
  std::string content(bytes, 'a');
  for (unsigned n = 1;; ++n) {
    std::fill(content.begin(), content.end(), static_cast<char>('a' + n % 26));
    if (!zuvi::framework::replace_file_with(argv[1], content)) return 1;
    if (n == 1 && ::write(STDOUT_FILENO, "w", 1) != 1) return 1;
  }
}
