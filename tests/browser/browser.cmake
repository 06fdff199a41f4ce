# The setup page in a real browser: headless Debian Chromium, driven by
# playwright-core (pinned in package-lock.json), against a real `velnor setup`
# and the service stand-in. Screenshots land in ${CMAKE_BINARY_DIR}/browser-test/artifacts.
# The browser, the stand-in and the wizard run in a private network namespace of
# their own (velnor-private-network), which holds the stand-in's candidate port;
# the test is skipped where none can be made.
add_test(NAME browser_wizard
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_browser_test.sh $<TARGET_FILE:velnor> $<TARGET_FILE:velnor-standin>
          ${CMAKE_BINARY_DIR}/browser-test ${VELNOR_KEY_PREFIX} $<TARGET_FILE:velnor-private-network>)
set_tests_properties(browser_wizard PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
