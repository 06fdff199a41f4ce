# A program that runs one desktop history import by itself, for the tests that
# kill it or limit its descriptors, and for the import benchmark.
add_executable(velnor-history-import ${CMAKE_CURRENT_SOURCE_DIR}/support/history_import_main.cpp)
target_include_directories(velnor-history-import PRIVATE ${CMAKE_BINARY_DIR}/layers/history)
target_link_libraries(velnor-history-import PRIVATE velnor_history)
if(TARGET history_tests)
  add_dependencies(history_tests velnor-history-import)
  target_compile_definitions(history_tests PRIVATE
    VELNOR_HISTORY_IMPORT="$<TARGET_FILE:velnor-history-import>")
endif()
