# The tests of the Windows build, cross-built with mingw-w64 and run under wine
# by ctest (every test program through tests/support/wine-run.sh, in a wine
# prefix of the build's own), from scripts/windows-build.sh --test. They use the service stand-in and the test
# certificate authority of the test build for this machine
# (VELNOR_TEST_NATIVE_BUILD, see the top CMakeLists.txt): wine starts that
# Linux program beside them (support/standin_server_windows.cpp).
#
# A test program per layer, as on POSIX, of the shared tests that hold on
# Windows and the Windows tests (<name>_windows_test.cpp). The shared tests
# left out make POSIX files (FIFOs, permission bits, symbolic links as the tests
# make them), set variables with setenv, start POSIX programs, or count on the
# desktop applications that the POSIX test build offers; their Windows
# counterparts are the _windows tests.

if(NOT EXISTS "${VELNOR_TEST_NATIVE_BUILD}/tests/velnor-standin")
  message(FATAL_ERROR "the Windows tests need VELNOR_TEST_NATIVE_BUILD: a test build for this machine, built")
endif()

set(VELNOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(VELNOR_WINE_RUN ${CMAKE_CURRENT_SOURCE_DIR}/support/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELNOR_WINE_RUN} ${VELNOR_WINE_PREFIX})

# GoogleTest from Debian's sources (the googletest package), built for Windows.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(_target gtest gtest_main gmock gmock_main)
  # Its own code is not held to this project's warnings.
  set_target_properties(${_target} PROPERTIES COMPILE_OPTIONS "")
endforeach()
include(GoogleTest)

set(_support ${CMAKE_CURRENT_SOURCE_DIR}/support)
add_library(velnor_test_support STATIC
  ${_support}/temp_home.cpp ${_support}/temp_home_windows.cpp ${_support}/run_binary_windows.cpp
  ${_support}/standin_catalogue.cpp ${_support}/standin_server_windows.cpp ${_support}/write_failures.cpp)
target_include_directories(velnor_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(velnor_test_support PUBLIC velnor_cli gtest)
# Paths the programs under wine read: the machine's root is wine's drive Z:.
target_compile_definitions(velnor_test_support PUBLIC
  VELNOR_BINARY="Z:${CMAKE_BINARY_DIR}/velnor.exe"
  VELNOR_TEST_BUILD_DIR="Z:${CMAKE_BINARY_DIR}"
  VELNOR_TEST_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
  VELNOR_TEST_CA_DIR="Z:${VELNOR_TEST_NATIVE_BUILD}/test-ca"
  VELNOR_NATIVE_STANDIN="${VELNOR_TEST_NATIVE_BUILD}/tests/velnor-standin")
target_link_options(velnor_test_support PUBLIC -static)

# A program of the tests that child processes are made of (support/child_probe_windows_main.cpp).
add_executable(velnor-child-probe ${_support}/child_probe_windows_main.cpp)
target_include_directories(velnor-child-probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(velnor-child-probe PRIVATE velnor_process)
target_link_options(velnor-child-probe PRIVATE -static -municode)
add_dependencies(velnor_test_support velnor-child-probe)
target_compile_definitions(velnor_test_support PUBLIC VELNOR_CHILD_PROBE="Z:$<TARGET_FILE:velnor-child-probe>")

# What the real clients need of Windows that wine 8 lacks, placed in the
# prefix's system folder before they run.
add_library(bcryptprimitives SHARED ${_support}/process_prng_windows.cpp)
set_target_properties(bcryptprimitives PROPERTIES PREFIX "")
target_link_libraries(bcryptprimitives PRIVATE advapi32)
target_link_options(bcryptprimitives PRIVATE -static)
add_test(NAME wine_prefix_dlls COMMAND ${VELNOR_WINE_RUN} ${VELNOR_WINE_PREFIX} --prepare $<TARGET_FILE:bcryptprimitives>)
set_tests_properties(wine_prefix_dlls PROPERTIES FIXTURES_SETUP wine_prefix_dlls)

set(VELNOR_WINDOWS_SHARED_TESTS_base base64 fs json json_raw path random utf8 visible_text work_ahead)
set(VELNOR_WINDOWS_SHARED_TESTS_store clients model_id official_homes)
set(VELNOR_WINDOWS_SHARED_TESTS_process command_line_quoting)
set(VELNOR_WINDOWS_SHARED_TESTS_service catalogue_reply http_client write_failures)
set(VELNOR_WINDOWS_SHARED_TESTS_launcher launch_plan)
set(VELNOR_WINDOWS_SHARED_TESTS_cli)
foreach(area base store process service launcher cli)
  set(_sources)
  foreach(_name IN LISTS VELNOR_WINDOWS_SHARED_TESTS_${area})
    list(APPEND _sources ${CMAKE_CURRENT_SOURCE_DIR}/${area}/${_name}_test.cpp)
  endforeach()
  file(GLOB _windows CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*_windows_test.cpp)
  add_executable(${area}_tests ${_sources} ${_windows})
  target_link_libraries(${area}_tests PRIVATE velnor_test_support gtest_main)
  add_dependencies(${area}_tests velnor)
  # The tests that use the stand-in bind the fixed ports of the test build.
  gtest_discover_tests(${area}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES RESOURCE_LOCK service_ports TIMEOUT 300)
endforeach()

# `velnor.exe run` with the real Windows builds of Claude Code and Codex.
add_executable(real_clients_tests ${CMAKE_CURRENT_SOURCE_DIR}/clients/real_clients_windows_test.cpp)
target_link_libraries(real_clients_tests PRIVATE velnor_test_support gtest_main)
target_compile_definitions(real_clients_tests PRIVATE VELNOR_CLIENTS_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/clients")
add_dependencies(real_clients_tests velnor bcryptprimitives)
gtest_discover_tests(real_clients_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES RESOURCE_LOCK service_ports TIMEOUT 300 FIXTURES_REQUIRED wine_prefix_dlls)
