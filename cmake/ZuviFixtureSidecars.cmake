# Development builds put stand-in local services beside the shell, so that running the app shows
# the engine and the daemon starting. The real engine and daemon are separate products; a
# packaged build turns this off (-DZUVI_FIXTURE_SIDECARS=OFF) and ships the real ones instead.
option(ZUVI_FIXTURE_SIDECARS "Place the fake engine and daemon beside zuvi-desktop" ON)

# zuvi_place_fixture_sidecars(<target>): after each build of <target>, copy the fake sidecar
# next to it as `zuvi-engine` and `zuvi-daemon` (the names the shell looks for in its folder).
function(zuvi_place_fixture_sidecars target)
  if(NOT ZUVI_FIXTURE_SIDECARS)
    return()
  endif()
  if(NOT TARGET fake-sidecar)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fixtures/fake-sidecar ${PROJECT_BINARY_DIR}/fixture-sidecars)
  endif()
  add_dependencies(${target} fake-sidecar)
  foreach(name zuvi-engine zuvi-daemon)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:fake-sidecar> $<TARGET_FILE_DIR:${target}>/${name}
      VERBATIM)
  endforeach()
endfunction()
