# The setup page in a real browser: headless Debian Chromium, driven by
# playwright-core (pinned in package-lock.json), against a real `velnor setup`
# and the service stand-in. Screenshots land in ${CMAKE_BINARY_DIR}/browser-test/artifacts.
add_test(NAME browser_wizard
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_browser_test.sh $<TARGET_FILE:velnor> $<TARGET_FILE:velnor-standin>
          ${CMAKE_BINARY_DIR}/browser-test ${VELNOR_KEY_PREFIX})
# The stand-in takes the first candidate port, shared with the other stand-in tests.
set_tests_properties(browser_wizard PROPERTIES RESOURCE_LOCK service_ports TIMEOUT 600)
