# What the Windows program, its version information and its installer say
# about themselves: the maker and the product as the program shows them, the
# name of its Start-menu entry, and the version, which is the project's
# (project() in the top CMakeLists.txt) and nowhere else.
set(ZUV_MAKER "Kelvro")
set(ZUV_PRODUCT_NAME "Kelvro Firmware Upgrade Utility")
set(ZUV_SHORTCUT_NAME "ZUV Firmware Upgrade")
set(ZUV_PROGRAM_NAME "zuv-upgrade")
set(ZUV_PROGRAM_FILE "zuv-upgrade.exe")
# The year of the build (SOURCE_DATE_EPOCH when set, for reproducible builds).
string(TIMESTAMP zuv_build_year "%Y" UTC)
set(ZUV_COPYRIGHT "Copyright © ${zuv_build_year} ${ZUV_MAKER}")

# The four numbers of a Windows file version: major, minor, patch, 0.
set(ZUV_VERSION_NUMBERS)
foreach(part MAJOR MINOR PATCH)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND ZUV_VERSION_NUMBERS 0)
  else()
    list(APPEND ZUV_VERSION_NUMBERS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(APPEND ZUV_VERSION_NUMBERS 0)
list(JOIN ZUV_VERSION_NUMBERS "," ZUV_VERSION_COMMAS)
