# zuv_check_firmware_image(PATH): stops the configuration with a clear message
# when the file cannot be served as firmware.
function(zuv_check_firmware_image path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "ZUV_FIRMWARE_IMAGE: ${path} does not exist.")
  endif()
  file(SIZE "${path}" size)
  if(size LESS 128)
    message(FATAL_ERROR
      "ZUV_FIRMWARE_IMAGE: ${path} is ${size} bytes long. A firmware image needs its 128-byte "
      "header (product tag at offset 0, version text at offset 92), so it cannot be shorter "
      "than 128 bytes.")
  endif()
  if(NOT size LESS 33553920)
    message(FATAL_ERROR
      "ZUV_FIRMWARE_IMAGE: ${path} is ${size} bytes long. TFTP numbers blocks of 512 bytes "
      "with 16 bits, so at most 65,535 blocks can be served: the image must be smaller than "
      "33,553,920 bytes.")
  endif()
  file(READ "${path}" version OFFSET 92 LIMIT 36 HEX)
  # A hex match must fall on a byte boundary (an even position).
  set(found FALSE)
  set(pos 0)
  string(LENGTH "${version}" len)
  while(pos LESS len)
    string(SUBSTRING "${version}" ${pos} 2 byte)
    if(byte STREQUAL "00")
      set(found TRUE)
      break()
    endif()
    math(EXPR pos "${pos} + 2")
  endwhile()
  if(NOT found)
    message(FATAL_ERROR
      "ZUV_FIRMWARE_IMAGE: ${path} has no zero byte in offsets 92..127. The version text "
      "that starts at offset 92 must end inside the 128-byte header, or the program could "
      "not show which version it installs.")
  endif()
endfunction()
