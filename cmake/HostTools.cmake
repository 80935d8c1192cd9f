# Build-time tools for a cross build: the same project configured for the
# machine that builds, with only the tools built. Sets ZUV_HOST_TOOLS_DIR
# (where they land) and ZUV_HOST_TOOL_TARGETS.
include(ExternalProject)

set(ZUV_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host)
set(ZUV_HOST_TOOL_TARGETS make_sample_image make_icons)
set(zuv_host_byproducts ${ZUV_HOST_TOOLS_DIR}/tools/make_sample_image
                        ${ZUV_HOST_TOOLS_DIR}/tools/make_icons)
# The simulated device runs beside the Windows program in its tests.
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/sim_device/CMakeLists.txt)
  list(APPEND ZUV_HOST_TOOL_TARGETS zuv-sim-device)
  list(APPEND zuv_host_byproducts ${ZUV_HOST_TOOLS_DIR}/tools/sim_device/zuv-sim-device)
endif()

set(zuv_host_build_command ${CMAKE_COMMAND} --build <BINARY_DIR>)
foreach(t ${ZUV_HOST_TOOL_TARGETS})
  list(APPEND zuv_host_build_command --target ${t})
endforeach()

ExternalProject_Add(zuv_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZUV_HOST_TOOLS_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_QT=OFF
             -DZUV_BUILD_BENCH=OFF -DZUV_BUILD_FUZZ=OFF -DZUV_WERROR=${ZUV_WERROR}
  BUILD_COMMAND ${zuv_host_build_command}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${zuv_host_byproducts})
