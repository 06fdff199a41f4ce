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

# The header-only libraries come from this machine's packages, through a
# folder that holds them alone (cmake/library-headers.cmake), then the
# mingw-w64 runtime's own folder.
include(${CMAKE_CURRENT_LIST_DIR}/library-headers.cmake)
set(_velnor_headers "${CMAKE_BINARY_DIR}/windows-headers")
velnor_library_headers("${_velnor_headers}")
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
