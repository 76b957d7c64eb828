# Warnings as errors for our own targets; sanitizers for the test configuration.
add_library(zuvi_compile_options INTERFACE)
target_compile_options(zuvi_compile_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

if(ZUVI_SANITIZE)
  # No vptr check: WebKitGTK's JavaScriptCore calls the shared_ptr code our binaries
  # instantiate, on objects without matching type information, and the check then reports
  # false faults from inside the library.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
