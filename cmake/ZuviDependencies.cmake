# Every dependency comes from a Debian package (scripts/install-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt 9 REQUIRED)

# Standalone Asio is header-only; no Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zuvi_asio INTERFACE)
target_include_directories(zuvi_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(zuvi_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(zuvi_asio INTERFACE Threads::Threads)

if(ZUVI_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZUVI_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
