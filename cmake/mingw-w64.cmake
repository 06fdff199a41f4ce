# Cross-builds velnor (and, with VELNOR_BUILD_TESTS, its tests) for Windows on
# x86_64 with Debian's mingw-w64 GCC, POSIX-threads variant, linked statically:
# the program is one velnor.exe that needs nothing beside it. Used by
# scripts/windows-build.sh; by hand:
#
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DVELNOR_PAGE_TABLES_COMMAND=<velnor-page-tables of a Linux build> -DVELNOR_CURL_ROOT=<libcurl for Windows>
#
# The tests run under wine (CMAKE_CROSSCOMPILING_EMULATOR, set by
# scripts/windows-build.sh), which also runs the build-time generators.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_velnor_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_velnor_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_velnor_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_velnor_triple}-windres)
set(CMAKE_AR ${_velnor_triple}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${_velnor_triple}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

# libcurl for Windows, built by scripts/windows-curl.sh (headers and a static
# library under this folder). try_compile projects read this file again.
set(VELNOR_CURL_ROOT "" CACHE PATH "libcurl built for Windows (scripts/windows-curl.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELNOR_CURL_ROOT)

# The header-only libraries come from this machine's packages (Boost,
# nlohmann-json and SQLite's header are the same on every system), but
# /usr/include also holds the Linux C library's headers, which must never
# stand in for Windows's. So the build searches a folder that links to those
# headers alone, then the mingw-w64 runtime's own folder.
set(_velnor_headers "${CMAKE_BINARY_DIR}/windows-headers")
get_property(_velnor_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _velnor_in_try_compile)
  set(_velnor_links
    include/boost=/usr/include/boost
    include/nlohmann=/usr/include/nlohmann
    include/sqlite3.h=/usr/include/sqlite3.h
    include/sqlite3ext.h=/usr/include/sqlite3ext.h)
  # nlohmann-json's package files find its headers relative to where they are.
  file(GLOB _velnor_json_package /usr/share/cmake/nlohmann_json/*.cmake /usr/lib/cmake/nlohmann_json/*.cmake)
  foreach(_file IN LISTS _velnor_json_package)
    get_filename_component(_name "${_file}" NAME)
    list(APPEND _velnor_links "share/cmake/nlohmann_json/${_name}=${_file}")
  endforeach()
  foreach(_link IN LISTS _velnor_links)
    string(REPLACE "=" ";" _pair "${_link}")
    list(GET _pair 0 _name)
    list(GET _pair 1 _target)
    if(EXISTS "${_target}" AND NOT EXISTS "${_velnor_headers}/${_name}")
      get_filename_component(_dir "${_velnor_headers}/${_name}" DIRECTORY)
      file(MAKE_DIRECTORY "${_dir}")
      file(CREATE_LINK "${_target}" "${_velnor_headers}/${_name}" SYMBOLIC)
    endif()
  endforeach()
endif()
set(CMAKE_FIND_ROOT_PATH "${_velnor_headers}" /usr/${_velnor_triple})
if(VELNOR_CURL_ROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH "${VELNOR_CURL_ROOT}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Boost's own package files point at /usr/include; its headers are found by name.
set(Boost_NO_BOOST_CMAKE ON)
