# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The all preset: every leg of the checks, one after another, each a CTest
# test that runs the leg's own workflow preset (configure, build, its tests)
# in its own build folder.  `cmake --workflow --preset all` is what
# `tools/test.sh all` does, without the set-up.
set(CONSOLESDL_LEGS "${CONSOLESDL_LEGS}" CACHE STRING "The legs the all preset runs, in order")
enable_testing()
set(_previous "")
foreach(leg IN LISTS CONSOLESDL_LEGS)
  add_test(NAME leg.${leg} COMMAND ${CMAKE_COMMAND} --workflow --preset ${leg}
           WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  # One leg at a time, in the order given: each uses every core.
  set_tests_properties(leg.${leg} PROPERTIES RUN_SERIAL TRUE TIMEOUT 7200 LABELS leg
                       DEPENDS "${_previous}")
  set(_previous leg.${leg})
endforeach()
