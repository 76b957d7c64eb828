# Which local services a build places beside zuvi-desktop (the shell starts and supervises what
# it finds in its own folder). The real engine and daemon are separate products.
#   demo  the full stand-ins of tests/fixtures/fake-services run by Node as `zuvi-engine` and
#         `zuvi-daemon`, seeded with a signed-in demo account, a few sessions and a scripted
#         turn: what ./scripts/run-app.sh shows a newcomer
#   stub  the health-only fake sidecar of tests/fixtures/fake-sidecar under both names, for
#         runs that need nothing but the services starting and answering their health checks
#   none  nothing: real services are placed beside the app by hand; release packages
set(ZUVI_SIDECARS "demo" CACHE STRING "Local services placed beside zuvi-desktop: demo, stub or none")
set_property(CACHE ZUVI_SIDECARS PROPERTY STRINGS demo stub none)
if(NOT ZUVI_SIDECARS MATCHES "^(demo|stub|none)$")
  message(FATAL_ERROR "ZUVI_SIDECARS must be demo, stub or none, not \"${ZUVI_SIDECARS}\"")
endif()

set(ZUVI_FAKE_SERVICES_DIR ${PROJECT_SOURCE_DIR}/tests/fixtures/fake-services)
find_program(ZUVI_NODE_EXECUTABLE node)
if(ZUVI_SIDECARS STREQUAL "demo")
  if(NOT ZUVI_NODE_EXECUTABLE)
    message(FATAL_ERROR "ZUVI_SIDECARS=demo runs the stand-ins with Node, which is missing "
                        "(scripts/install-deps.sh installs it; -DZUVI_SIDECARS=none places no service)")
  endif()
endif()

# zuvi_write_service_launchers(<folder> [DEMO]): writes `zuvi-engine` and `zuvi-daemon` into
# <folder>, each a launcher of the fake service through sidecar.mjs (the one copy of the
# stand-ins that the tests and the demo both run); DEMO seeds them for the demo account.
function(zuvi_write_service_launchers folder)
  cmake_parse_arguments(PARSE_ARGV 1 launcher "DEMO" "" "")
  set(mode "")
  set(purpose "the fake @service@ of the end-to-end tests")
  if(launcher_DEMO)
    set(mode " --demo")
    set(purpose "the demo @service@: a stand-in, not the real service (see README)")
  endif()
  foreach(service daemon engine)
    string(REPLACE "@service@" "${service}" what "${purpose}")
    file(GENERATE OUTPUT ${folder}/zuvi-${service}
      CONTENT "#!/bin/sh\n# ${what}, started by zuvi-desktop.\nexec \"${ZUVI_NODE_EXECUTABLE}\" \"${ZUVI_FAKE_SERVICES_DIR}/sidecar.mjs\" ${service}${mode}\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endfunction()

# zuvi_place_sidecars(<target>): puts the services ZUVI_SIDECARS names beside <target> whenever
# it is built, replacing or removing what an earlier configuration placed there: after a switch
# to `none` (as the package makes) no stand-in is left in the folder.
function(zuvi_place_sidecars target)
  get_target_property(folder ${target} BINARY_DIR)
  if(ZUVI_SIDECARS STREQUAL "demo")
    zuvi_write_service_launchers(${folder} DEMO)
    return()
  endif()
  if(ZUVI_SIDECARS STREQUAL "stub")
    if(NOT TARGET fake-sidecar)
      add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fixtures/fake-sidecar ${PROJECT_BINARY_DIR}/fixture-sidecars)
    endif()
    add_custom_target(${target}-sidecars
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:fake-sidecar> ${folder}/zuvi-engine
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:fake-sidecar> ${folder}/zuvi-daemon
      DEPENDS fake-sidecar
      VERBATIM)
  else()
    add_custom_target(${target}-sidecars
      COMMAND ${CMAKE_COMMAND} -E rm -f ${folder}/zuvi-engine ${folder}/zuvi-daemon
      VERBATIM)
  endif()
  add_dependencies(${target} ${target}-sidecars)
endfunction()
