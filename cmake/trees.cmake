# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The installed trees a game developer builds against, made by the build
# itself so that every check after it only reads them:
#   PC build:      console-pc/  the PC install (libSDL, sdl-config, add-ons)
#   console build: sdk/         the console's SDK (ARM soft-float, add-ons and
#                               the libraries they need in lib/)
# Each is made afresh, `cmake --install` of this build followed by
# tools/addons.sh, which downloads what it needs once (.deps/) and keeps its
# own build folders.
# Not made in the sanitizer, fuzz or simulator-only builds.
if(CONSOLESDL_SANITIZE OR CONSOLESDL_FUZZ OR CONSOLESDL_SIM_ONLY)
  unset(CONSOLESDL_TREE CACHE)
  return()
endif()

# Everything `cmake --install` copies must be built before the tree is made.
set(_tree_deps)
foreach(t SDL SDL_static SDLmain startup-test bounce pad-events key-events tone
          consolesim consolesim_interposer consolesim_window manpages)
  if(TARGET ${t})
    list(APPEND _tree_deps ${t})
  endif()
endforeach()

if(CMAKE_CROSSCOMPILING)
  set(CONSOLESDL_TREE "${PROJECT_BINARY_DIR}/sdk")
  set(_mode --arm)
  set(_install ${CMAKE_COMMAND} --install "${PROJECT_BINARY_DIR}" --prefix "${CONSOLESDL_TREE}" --strip)
  set(_what "the console's SDK")
  # ... and the porting kit around it: the sysroot, environment-setup, the
  # CMake toolchain file, the licences (tools/sdk-tree.sh).
  set(_kit COMMAND ${CMAKE_COMMAND} -E env SDL_SOURCE=${CONSOLESDL_SDL_SOURCE} ARM_BUILD_DIR=${PROJECT_BINARY_DIR}
           "${PROJECT_SOURCE_DIR}/tools/sdk-tree.sh" "${CONSOLESDL_TREE}")
else()
  set(CONSOLESDL_TREE "${PROJECT_BINARY_DIR}/console-pc")
  set(_mode --pc)
  set(_install ${CMAKE_COMMAND} -E true)  # tools/addons.sh --pc installs the build itself
  set(_what "the PC install")
  set(_kit)
endif()
set(CONSOLESDL_TREE "${CONSOLESDL_TREE}" CACHE INTERNAL "the installed tree games build against")

# The stamp depends on the add-on script and its patches, so a change there
# remakes the tree; a rebuilt library does too, through the targets.
file(GLOB _tree_inputs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tools/addons.sh"
     "${PROJECT_SOURCE_DIR}/tools/patches/*" "${PROJECT_SOURCE_DIR}/cmake/addons.cmake"
     "${PROJECT_SOURCE_DIR}/tools/sdk-tree.sh" "${PROJECT_SOURCE_DIR}/cmake/sdk/*"
     "${PROJECT_SOURCE_DIR}/include/*" "${PROJECT_SOURCE_DIR}/docs/man/*.scd")
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/tree.stamp"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${CONSOLESDL_TREE}"
  COMMAND ${_install}
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${PROJECT_BINARY_DIR} ARM_BUILD_DIR=${PROJECT_BINARY_DIR}
          "${PROJECT_SOURCE_DIR}/tools/addons.sh" ${_mode} "${CONSOLESDL_TREE}"
  ${_kit}
  COMMAND ${CMAKE_COMMAND} -E touch "${PROJECT_BINARY_DIR}/tree.stamp"
  DEPENDS ${_tree_deps} ${_tree_inputs}
  COMMENT "Installing ${_what} with the add-ons into ${CONSOLESDL_TREE}"
  USES_TERMINAL VERBATIM)
add_custom_target(tree ALL DEPENDS "${PROJECT_BINARY_DIR}/tree.stamp")

# The SDK as one file to hand around: console-sdk-VERSION-armel.tar.xz in the
# build folder, VERSION from git, with a manifest (tools/sdk-archive.sh).
if(CMAKE_CROSSCOMPILING)
  add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/sdk-archive.stamp"
    COMMAND "${PROJECT_SOURCE_DIR}/tools/sdk-archive.sh" "${CONSOLESDL_TREE}" "${PROJECT_BINARY_DIR}"
    COMMAND ${CMAKE_COMMAND} -E touch "${PROJECT_BINARY_DIR}/sdk-archive.stamp"
    DEPENDS "${PROJECT_BINARY_DIR}/tree.stamp" "${PROJECT_SOURCE_DIR}/tools/sdk-archive.sh"
    COMMENT "Packing the console's SDK into ${PROJECT_BINARY_DIR}/console-sdk-VERSION-armel.tar.xz"
    USES_TERMINAL VERBATIM)
  add_custom_target(sdk-archive ALL DEPENDS "${PROJECT_BINARY_DIR}/sdk-archive.stamp")
endif()
