# The headers of the libraries the program uses that are the same on every
# system (Boost, nlohmann-json, SQLite's header and, where asked, libcurl's),
# from this machine's packages, for the cross builds (cmake/zig-macos.cmake,
# cmake/mingw-w64.cmake). /usr/include also holds the Linux C library's
# headers, which must never stand in for the target system's, so a cross build
# searches a folder that links to those headers alone.

# Fills `dir` with links to the headers, and `extra` more NAME=TARGET links
# (NAME relative to `dir`). Does nothing inside a try_compile project.
function(velnor_library_headers dir)
  get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
  if(_in_try_compile)
    return()
  endif()
  set(_links
    include/boost=/usr/include/boost
    include/nlohmann=/usr/include/nlohmann
    include/sqlite3.h=/usr/include/sqlite3.h
    include/sqlite3ext.h=/usr/include/sqlite3ext.h
    ${ARGN})
  # nlohmann-json's package files find its headers relative to where they are.
  file(GLOB _json_package /usr/share/cmake/nlohmann_json/*.cmake /usr/lib/cmake/nlohmann_json/*.cmake)
  foreach(_file IN LISTS _json_package)
    get_filename_component(_name "${_file}" NAME)
    list(APPEND _links "share/cmake/nlohmann_json/${_name}=${_file}")
  endforeach()
  foreach(_link IN LISTS _links)
    string(REPLACE "=" ";" _pair "${_link}")
    list(GET _pair 0 _name)
    list(GET _pair 1 _target)
    if(EXISTS "${_target}" AND NOT EXISTS "${dir}/${_name}")
      get_filename_component(_parent "${dir}/${_name}" DIRECTORY)
      file(MAKE_DIRECTORY "${_parent}")
      file(CREATE_LINK "${_target}" "${dir}/${_name}" SYMBOLIC)
    endif()
  endforeach()
endfunction()
