# Signs a Windows file in place with Authenticode (SHA-256) by osslsigncode:
#   cmake -DOSSLSIGNCODE=... -DCERT=... -DKEY=... [-DPASSWORD_FILE=...]
#         [-DTIMESTAMP_URL=...] -DDESCRIPTION=... -DFILE=... -P SignFile.cmake
# The signed file replaces the unsigned one only when signing succeeded.
foreach(var OSSLSIGNCODE CERT KEY DESCRIPTION FILE)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "SignFile.cmake: ${var} is not given")
  endif()
endforeach()
set(command "${OSSLSIGNCODE}" sign -h sha256 -certs "${CERT}" -key "${KEY}" -n "${DESCRIPTION}")
if(PASSWORD_FILE)
  list(APPEND command -readpass "${PASSWORD_FILE}")
endif()
if(TIMESTAMP_URL)
  list(APPEND command -ts "${TIMESTAMP_URL}")
endif()
set(signed "${FILE}.signed")
file(REMOVE "${signed}")
execute_process(COMMAND ${command} -in "${FILE}" -out "${signed}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "Signing ${FILE} failed:\n${output}")
endif()
file(RENAME "${signed}" "${FILE}")
