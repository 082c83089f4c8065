# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The SDL add-ons in the PC's install: `cmake --install build --prefix DIR`
# puts Debian's SDL_image, SDL_ttf, SDL_gfx and SDL_net (amd64) and our
# SDL_mixer build beside the SDL it installed (tools/addons.sh --pc-into),
# so that a game builds on the PC with sdl-config and -lSDL_image ... as for
# the console.  The console's SDK gets the armel ones from tools/sdk.sh.
# Included last, so that it runs after SDL's own files are in place.
option(CONSOLESDL_INSTALL_ADDONS "cmake --install puts the SDL add-ons beside SDL (PC build)" ON)
if(CMAKE_CROSSCOMPILING OR CONSOLESDL_SANITIZE OR NOT CONSOLESDL_INSTALL_ADDONS)
  return()
endif()
install(CODE "
  set(addons_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  message(STATUS \"Installing the SDL add-ons: tools/addons.sh --pc-into \${addons_prefix}\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env \"BUILD_DIR=${PROJECT_BINARY_DIR}\"
                          \"${PROJECT_SOURCE_DIR}/tools/addons.sh\" --pc-into \"\${addons_prefix}\"
                  RESULT_VARIABLE addons_status)
  if(NOT addons_status EQUAL 0)
    message(FATAL_ERROR \"The SDL add-ons could not be installed (tools/addons.sh --pc-into, above)\")
  endif()
")
