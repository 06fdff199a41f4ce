# The service stand-in: TLS through OpenSSL, a certificate authority made at
# build time, and the standalone velnor-standin program.
find_package(OpenSSL REQUIRED)
find_program(VELNOR_OPENSSL_PROGRAM openssl REQUIRED)

# The test build's caBundle() names ${VELNOR_TEST_CA_DIR}/ca.pem.
set(VELNOR_TEST_CA_DIR ${CMAKE_BINARY_DIR}/test-ca)
add_custom_command(
  OUTPUT ${VELNOR_TEST_CA_DIR}/ca.pem ${VELNOR_TEST_CA_DIR}/server.pem ${VELNOR_TEST_CA_DIR}/server.key
         ${VELNOR_TEST_CA_DIR}/localhost.pem ${VELNOR_TEST_CA_DIR}/localhost.key
  COMMAND ${CMAKE_COMMAND} -DOPENSSL=${VELNOR_OPENSSL_PROGRAM} -DDIR=${VELNOR_TEST_CA_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/make_test_ca.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_test_ca.cmake
  COMMENT "Making the test certificate authority")
add_custom_target(velnor_test_ca
  DEPENDS ${VELNOR_TEST_CA_DIR}/ca.pem ${VELNOR_TEST_CA_DIR}/server.pem ${VELNOR_TEST_CA_DIR}/server.key
          ${VELNOR_TEST_CA_DIR}/localhost.pem ${VELNOR_TEST_CA_DIR}/localhost.key)

add_dependencies(velnor_test_support velnor_test_ca)
target_link_libraries(velnor_test_support PUBLIC OpenSSL::SSL OpenSSL::Crypto)
target_compile_definitions(velnor_test_support PUBLIC VELNOR_TEST_CA_DIR="${VELNOR_TEST_CA_DIR}")

add_executable(velnor-standin ${CMAKE_CURRENT_LIST_DIR}/standin_main.cpp)
target_link_libraries(velnor-standin PRIVATE velnor_test_support)

# The test build's stand-in for the macOS open command (VELNOR_OPEN_COMMAND).
add_executable(velnor-record-open ${CMAKE_CURRENT_LIST_DIR}/record_open_main.cpp)
add_dependencies(velnor_test_support velnor-record-open)
