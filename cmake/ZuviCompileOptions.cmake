# Warnings for our own targets; sanitizers for the test configuration.
#
# Every build shows the same warnings, but only the test configuration (Debug, the one CI builds
# and runs) fails on them: there they are reliable. At -O2 GCC's flow-based warnings
# (-Wrestrict, -Wmismatched-new-delete, -Wstringop-*, ...) report false faults from inlined
# library code, and which of them fire changes with the compiler's version, so a user's build
# must not stop on one. They stay visible in that build's output.
option(ZUVI_WARNINGS_AS_ERRORS "Fail the build on a compiler warning (scripts/build.sh test turns it on)" OFF)

add_library(zuvi_compile_options INTERFACE)
target_compile_options(zuvi_compile_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<BOOL:${ZUVI_WARNINGS_AS_ERRORS}>:-Werror>)

if(ZUVI_SANITIZE)
  # No vptr check: WebKitGTK's JavaScriptCore calls the shared_ptr code our binaries
  # instantiate, on objects without matching type information, and the check then reports
  # false faults from inside the library.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
