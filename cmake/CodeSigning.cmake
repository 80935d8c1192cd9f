# Authenticode signing of the Windows program and its installer. Given a
# certificate and its private key at configure time, the build signs
# zuv-upgrade.exe and the MSI (SHA-256, by osslsigncode); without them it
# builds both unsigned and says so.
#
#   -DZUV_SIGN_CERT=cert.pem     the certificate (PEM or DER; a chain may follow it)
#   -DZUV_SIGN_KEY=key.pem       its private key (PEM or DER)
#   -DZUV_SIGN_PASSWORD_FILE=F   a file holding the key's password, if it has one
#   -DZUV_SIGN_TIMESTAMP_URL=U   an RFC 3161 time-stamp server (none by default:
#                                the build needs no network)
set(ZUV_SIGN_CERT "" CACHE FILEPATH "Code signing certificate (empty: build unsigned)")
set(ZUV_SIGN_KEY "" CACHE FILEPATH "Private key of the code signing certificate")
set(ZUV_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File with the private key's password (optional)")
set(ZUV_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server (optional, off by default)")

set(ZUV_SIGN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SignFile.cmake)
set(ZUV_SIGNING OFF)
if(ZUV_SIGN_CERT OR ZUV_SIGN_KEY)
  if(NOT ZUV_SIGN_CERT OR NOT ZUV_SIGN_KEY)
    message(FATAL_ERROR "Code signing needs both ZUV_SIGN_CERT and ZUV_SIGN_KEY.")
  endif()
  foreach(f ZUV_SIGN_CERT ZUV_SIGN_KEY ZUV_SIGN_PASSWORD_FILE)
    if(${f} AND NOT EXISTS "${${f}}")
      message(FATAL_ERROR "${f}: ${${f}} does not exist.")
    endif()
  endforeach()
  find_program(ZUV_OSSLSIGNCODE osslsigncode)
  if(NOT ZUV_OSSLSIGNCODE)
    message(FATAL_ERROR "Code signing needs osslsigncode (Debian package osslsigncode).")
  endif()
  set(ZUV_SIGNING ON)
  if(ZUV_SIGN_TIMESTAMP_URL)
    set(stamp "time-stamped by ${ZUV_SIGN_TIMESTAMP_URL}")
  else()
    set(stamp "without a time stamp")
  endif()
  message(STATUS "Code signing: zuv-upgrade.exe and the MSI are signed with ${ZUV_SIGN_CERT}, "
                 "${stamp}")
else()
  message(STATUS "Code signing: no certificate given (ZUV_SIGN_CERT, ZUV_SIGN_KEY): "
                 "zuv-upgrade.exe and the MSI are built unsigned")
endif()

# zuv_sign_command(VAR FILE): in VAR, the command that signs FILE in place
# (for add_custom_command), or nothing when the build does not sign.
function(zuv_sign_command var file)
  if(NOT ZUV_SIGNING)
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  set(${var} COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${ZUV_OSSLSIGNCODE} -DCERT=${ZUV_SIGN_CERT}
      -DKEY=${ZUV_SIGN_KEY} -DPASSWORD_FILE=${ZUV_SIGN_PASSWORD_FILE}
      -DTIMESTAMP_URL=${ZUV_SIGN_TIMESTAMP_URL} "-DDESCRIPTION=${ZUV_PRODUCT_NAME}"
      -DFILE=${file} -P ${ZUV_SIGN_SCRIPT} PARENT_SCOPE)
endfunction()
