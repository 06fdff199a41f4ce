# Read after CMake's macOS compiler rules (CMAKE_USER_MAKE_RULES_OVERRIDE of
# cmake/zig-macos.cmake): Zig's linker has no verbose flag, so CMake asks only the
# compiler for its details, and learns the target's pointer size from them.
set(CMAKE_C_VERBOSE_FLAG "-v")
set(CMAKE_CXX_VERBOSE_FLAG "-v")
