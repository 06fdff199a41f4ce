# `velnor run` with the real terminal clients (Claude Code, Codex, OpenCode, Qwen Code,
# the Continue CLI, the GitHub Copilot CLI, Pi, Cline) from the npm registry, pinned in
# package-lock.json and installed into node_modules here by install.sh (which
# scripts/install-deps.sh --test runs). Like every test program it enters a private
# network namespace of its own (velnor_test_main); it skips, saying why, where
# the clients are not installed or no namespace can be made.
add_executable(real_clients_tests ${CMAKE_CURRENT_LIST_DIR}/real_clients_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/real_codex_history_test.cpp)
target_link_libraries(real_clients_tests PRIVATE velnor_test_main)
target_compile_definitions(real_clients_tests PRIVATE VELNOR_CLIENTS_DIR="${CMAKE_CURRENT_LIST_DIR}")
add_dependencies(real_clients_tests velnor)
# The longest tests of the suite: a high COST starts them first, so that a run
# without the timings of an earlier one (a fresh clone) does not end waiting
# for one started last.
gtest_discover_tests(real_clients_tests PROPERTIES TIMEOUT 300 COST 1000 DISCOVERY_TIMEOUT 60)
