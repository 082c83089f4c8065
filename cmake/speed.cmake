# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Unity builds where they pay: the targets of several files that each
# include GoogleTest or nlohmann's JSON compile as one file, so the headers
# are read and their templates made once per target, not once per file (the
# PC build's largest cost; precompiled headers save no time here, as GCC's
# time goes to the templates, not to reading).  Measured on the PC build:
# README, "Build time".  The cross build keeps its files apart.  Included
# last, once every target exists; a target a build leaves out is skipped.
if(CMAKE_CROSSCOMPILING OR CONSOLESDL_FUZZ)
  return()
endif()
foreach(t sim_tests consolesim_core fbcon_console_tests dsp_sim_tests)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES UNITY_BUILD ON)
  endif()
endforeach()
