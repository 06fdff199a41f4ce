# Makes the certificate authority of the test build and two server certificates
# signed by it for the service stand-in: server.pem for 127.0.0.1, and
# localhost.pem for the name localhost, which the Windows tests reach it by
# (Schannel under wine checks a server only by a host name).
# Run as: cmake -DOPENSSL=<openssl program> -DDIR=<output directory> -P make_test_ca.cmake
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/server.ext
  "basicConstraints=CA:FALSE\n"
  "keyUsage=critical,digitalSignature,keyEncipherment\n"
  "extendedKeyUsage=serverAuth\n"
  "subjectAltName=IP:127.0.0.1\n")

function(velnor_openssl)
  execute_process(COMMAND ${OPENSSL} ${ARGN}
    WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
  endif()
endfunction()

velnor_openssl(req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
  -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Velnor Connect test CA"
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")
velnor_openssl(req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
  -keyout server.key -out server.csr -subj "/CN=127.0.0.1")
velnor_openssl(x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial
  -out server.pem -days 3650 -extfile server.ext)

file(WRITE ${DIR}/localhost.ext
  "basicConstraints=CA:FALSE\n"
  "keyUsage=critical,digitalSignature,keyEncipherment\n"
  "extendedKeyUsage=serverAuth\n"
  "subjectAltName=DNS:localhost\n")
velnor_openssl(req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
  -keyout localhost.key -out localhost.csr -subj "/CN=localhost")
velnor_openssl(x509 -req -in localhost.csr -CA ca.pem -CAkey ca.key -CAcreateserial
  -out localhost.pem -days 3650 -extfile localhost.ext)
