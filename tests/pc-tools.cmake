# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Builds the PC build's parts that the console build's checks use (the
# fixture pc.tools, tests/CMakeLists.txt): configures PC_BUILD through the pc
# preset when it has not been configured, then builds TARGETS (a list) there.
#   cmake -DPC_BUILD=DIR -DTARGETS=a;b;c -P pc-tools.cmake     (in the source tree)
if(NOT EXISTS "${PC_BUILD}/CMakeCache.txt")
  message(STATUS "pc.tools: configuring the PC build (cmake --preset pc)")
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset pc RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pc.tools: cmake --preset pc failed (above)")
  endif()
endif()
# A target that build left out (its libraries missing) is not asked for: the
# checks that need it report themselves skipped.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${PC_BUILD}" --target help
                OUTPUT_VARIABLE known RESULT_VARIABLE status)
set(wanted)
foreach(t IN LISTS TARGETS)
  if(known MATCHES "(^|\n)${t}: ")
    list(APPEND wanted ${t})
  else()
    message(STATUS "pc.tools: the PC build has no target ${t}; the checks that need it are skipped")
  endif()
endforeach()
set(TARGETS ${wanted})
message(STATUS "pc.tools: building ${TARGETS} in ${PC_BUILD}")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${PC_BUILD}" --target ${TARGETS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pc.tools: building the PC build's ${TARGETS} failed (above); "
                      "the checks that need them do not run")
endif()
