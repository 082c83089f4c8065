# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The console's SDL: SDL 1.2.15's own core, compiled with this project's
# console parts (src/) in place of SDL's drivers for the same hardware.

set(CONSOLESDL_SDL_SOURCE "${PROJECT_SOURCE_DIR}/.deps/SDL-1.2" CACHE PATH
    "An unpacked SDL 1.2.15 source tree (tools/setup.sh fetches Debian's)")
set(SDLSRC "${CONSOLESDL_SDL_SOURCE}")
if(NOT EXISTS "${SDLSRC}/include/SDL.h" OR NOT EXISTS "${SDLSRC}/src/SDL.c")
  message(FATAL_ERROR
    "No SDL 1.2 source tree at ${SDLSRC}.\n"
    "Run tools/setup.sh (fetches Debian's libsdl1.2 source package), or point "
    "-DCONSOLESDL_SDL_SOURCE=DIR at an unpacked SDL 1.2.15 source tree.")
endif()
file(STRINGS "${SDLSRC}/include/SDL_version.h" _sdl_ver REGEX "#define SDL_(MAJOR|MINOR)_VERSION|#define SDL_PATCHLEVEL")
string(REGEX MATCHALL "[0-9]+" _sdl_ver "${_sdl_ver}")
if(NOT _sdl_ver STREQUAL "1;2;15")
  message(FATAL_ERROR "${SDLSRC} holds SDL ${_sdl_ver}; this project needs SDL 1.2.15")
endif()

set(PARTS "${PROJECT_SOURCE_DIR}/src")

# ---- the configuration header, generated for the target ------------------
include(CheckIncludeFile)
include(CheckSymbolExists)
foreach(h alloca.h sys/types.h stdio.h stdlib.h stdarg.h malloc.h memory.h string.h
          strings.h inttypes.h stdint.h ctype.h math.h iconv.h signal.h)
  string(TOUPPER "HAVE_${h}" var)
  string(REGEX REPLACE "[/.]" "_" var "${var}")
  check_include_file("${h}" ${var})
endforeach()
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
set(CMAKE_REQUIRED_LIBRARIES m)
foreach(spec
    "malloc;stdlib.h" "calloc;stdlib.h" "realloc;stdlib.h" "free;stdlib.h" "alloca;alloca.h"
    "getenv;stdlib.h" "putenv;stdlib.h" "unsetenv;stdlib.h" "qsort;stdlib.h" "abs;stdlib.h"
    "bcopy;strings.h" "memset;string.h" "memcpy;string.h" "memmove;string.h" "memcmp;string.h"
    "strlen;string.h" "strlcpy;string.h" "strlcat;string.h" "strdup;string.h" "index;strings.h"
    "rindex;strings.h" "strchr;string.h" "strrchr;string.h" "strstr;string.h" "strtol;stdlib.h"
    "strtoul;stdlib.h" "strtoll;stdlib.h" "strtoull;stdlib.h" "strtod;stdlib.h" "atoi;stdlib.h"
    "atof;stdlib.h" "strcmp;string.h" "strncmp;string.h" "strcasecmp;strings.h"
    "strncasecmp;strings.h" "sscanf;stdio.h" "snprintf;stdio.h" "vsnprintf;stdio.h"
    "iconv;iconv.h" "sigaction;signal.h" "setjmp;setjmp.h" "nanosleep;time.h"
    "clock_gettime;time.h" "getpagesize;unistd.h" "mprotect;sys/mman.h"
    "sem_timedwait;semaphore.h")
  list(GET spec 0 fn)
  list(GET spec 1 hdr)
  string(TOUPPER "HAVE_${fn}" var)
  check_symbol_exists(${fn} ${hdr} ${var})
endforeach()
include(CheckStructHasMember)
check_struct_has_member("struct sigaction" sa_sigaction signal.h HAVE_SA_SIGACTION)
unset(CMAKE_REQUIRED_DEFINITIONS)
unset(CMAKE_REQUIRED_LIBRARIES)
if(CMAKE_C_BYTE_ORDER STREQUAL "BIG_ENDIAN")
  set(CONSOLESDL_BYTEORDER 4321)
else()
  set(CONSOLESDL_BYTEORDER 1234)
endif()

# SDL's public headers, with the generated configuration in place of SDL's
# own SDL_config.h (a quoted include finds the header's neighbours first).
set(SDL_INCLUDE_DIR "${PROJECT_BINARY_DIR}/include/SDL")
file(GLOB _sdl_headers "${SDLSRC}/include/*.h")
list(FILTER _sdl_headers EXCLUDE REGEX "/SDL_config[^/]*\\.h$")
file(MAKE_DIRECTORY "${SDL_INCLUDE_DIR}")
file(COPY ${_sdl_headers} DESTINATION "${SDL_INCLUDE_DIR}")
configure_file(cmake/SDL_config.h.in "${SDL_INCLUDE_DIR}/SDL_config.h")
# The console's own header beside SDL's: the buttons' numbers and names.
configure_file(include/SDL_console_buttons.h "${SDL_INCLUDE_DIR}/SDL_console_buttons.h" COPYONLY)

# ---- SDL's own core --------------------------------------------------------
set(SDL_CORE_SOURCES
  SDL.c SDL_error.c SDL_fatal.c
  audio/SDL_audio.c audio/SDL_audiocvt.c audio/SDL_audiodev.c audio/SDL_mixer.c
  audio/SDL_wave.c audio/dma/SDL_dmaaudio.c audio/disk/SDL_diskaudio.c
  cdrom/SDL_cdrom.c cdrom/linux/SDL_syscdrom.c
  cpuinfo/SDL_cpuinfo.c
  events/SDL_active.c events/SDL_events.c events/SDL_expose.c events/SDL_keyboard.c
  events/SDL_mouse.c events/SDL_quit.c events/SDL_resize.c
  file/SDL_rwops.c
  joystick/SDL_joystick.c
  loadso/dlopen/SDL_sysloadso.c
  stdlib/SDL_getenv.c stdlib/SDL_iconv.c stdlib/SDL_malloc.c stdlib/SDL_qsort.c
  stdlib/SDL_stdlib.c stdlib/SDL_string.c
  thread/SDL_thread.c thread/pthread/SDL_syscond.c thread/pthread/SDL_sysmutex.c
  thread/pthread/SDL_syssem.c thread/pthread/SDL_systhread.c
  timer/SDL_timer.c timer/unix/SDL_systimer.c
  video/SDL_RLEaccel.c video/SDL_blit.c video/SDL_blit_0.c video/SDL_blit_1.c
  video/SDL_blit_A.c video/SDL_blit_N.c video/SDL_bmp.c video/SDL_cursor.c
  video/SDL_gamma.c video/SDL_pixels.c video/SDL_stretch.c video/SDL_surface.c
  video/SDL_video.c video/SDL_yuv.c video/SDL_yuv_sw.c
  video/dummy/SDL_nullevents.c video/dummy/SDL_nullmouse.c video/dummy/SDL_nullvideo.c)
list(TRANSFORM SDL_CORE_SOURCES PREPEND "${SDLSRC}/src/")

# Where a console part takes the place of single functions of an SDL file,
# SDL's definitions are renamed away when that one file is compiled, so the
# rest of SDL's file stays as it is.  Each entry: SDL file, our file, names.
set(_replacements
  "SDL_error.c|SDL_error.cpp|SDL_SetError,SDL_Error"
  "events/SDL_keyboard.c|events/SDL_keyboard.cpp|SDL_PrivateKeyboard,SDL_GetKeyName,SDL_ResetKeyboard"
  "audio/SDL_audiocvt.c|audio/SDL_audiocvt.cpp|SDL_BuildAudioCVT"
  "audio/SDL_wave.c|audio/SDL_wave.cpp|SDL_LoadWAV_RW"
  "joystick/SDL_joystick.c|joystick/SDL_joystick.cpp|SDL_NumJoysticks"
  "video/SDL_blit.c|video/SDL_blit.cpp|SDL_CalculateBlit"
  "video/SDL_surface.c|video/SDL_surface.cpp|SDL_FillRect,SDL_UpperBlit")
foreach(r ${_replacements})
  string(REPLACE "|" ";" r "${r}")
  list(GET r 0 sdlfile)
  list(GET r 1 ourfile)
  list(GET r 2 names)
  string(REPLACE "," ";" names "${names}")
  set(defs "")
  foreach(n ${names})
    string(REGEX REPLACE "^SDL_" "" short "${n}")
    list(APPEND defs "${n}=SDL_core_${short}")
  endforeach()
  set_property(SOURCE "${SDLSRC}/src/${sdlfile}" APPEND PROPERTY COMPILE_DEFINITIONS ${defs})
endforeach()

# ---- the console's parts ----------------------------------------------------
file(GLOB_RECURSE CONSOLE_PART_SOURCES CONFIGURE_DEPENDS "${PARTS}/*.cpp")
# The drawing loops: ARM assembly where the compiler cannot match it (word
# fills and copies), and built for speed even in a size-optimised build.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  enable_language(ASM)
  list(APPEND CONSOLE_PART_SOURCES "${PARTS}/video/SDL_blit_arm.S"
                                   "${PARTS}/video/fbcon/SDL_fbscale_arm.S")
endif()
set_property(SOURCE "${PARTS}/video/SDL_blit_fast.cpp" "${PARTS}/video/fbcon/SDL_fbscale.cpp"
             APPEND PROPERTY COMPILE_OPTIONS -O2)

add_library(sdl_objects OBJECT ${SDL_CORE_SOURCES} ${CONSOLE_PART_SOURCES})
target_include_directories(sdl_objects PRIVATE
  "${SDL_INCLUDE_DIR}" "${SDLSRC}/src" "${SDLSRC}/src/video" "${SDLSRC}/src/events"
  "${SDLSRC}/src/audio" "${SDLSRC}/src/joystick" "${SDLSRC}/src/thread"
  "${SDLSRC}/src/thread/pthread" "${SDLSRC}/src/timer")
# The pad's state-word reader, shared by the pad and the pad-as-keys.
target_include_directories(sdl_objects PRIVATE "${PARTS}/joystick/gpio")
target_compile_definitions(sdl_objects PRIVATE _GNU_SOURCE=1 _REENTRANT)
# SDL's own C is old code: it builds with its own warnings left as SDL has them.
set_source_files_properties(${SDL_CORE_SOURCES} PROPERTIES COMPILE_OPTIONS
  "-w;-fno-strict-aliasing")
if(CONSOLESDL_SANITIZE)
  # SDL's mouse reset shifts by -1 (SDL_BUTTON(0)); it is SDL's code, not ours.
  set_property(SOURCE ${SDL_CORE_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=shift)
endif()
# Code that goes into the library needs no C++ runtime when it runs.
target_compile_options(sdl_objects PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables>)

set(SDL_LINK_LIBS m dl pthread)
add_library(SDL SHARED $<TARGET_OBJECTS:sdl_objects>)
set_target_properties(SDL PROPERTIES
  OUTPUT_NAME SDL-1.2 VERSION 0.11.4 SOVERSION 0 LINKER_LANGUAGE C)
target_link_libraries(SDL PRIVATE ${SDL_LINK_LIBS})
# CMake adds the C++ runtime for the C++ objects; --as-needed drops it again,
# since nothing in the library uses it.
target_link_options(SDL PRIVATE -Wl,--as-needed)
if(NOT CONSOLESDL_SANITIZE)
  target_link_options(SDL PRIVATE -Wl,--no-undefined)
endif()
target_include_directories(SDL INTERFACE "${SDL_INCLUDE_DIR}")
target_compile_definitions(SDL INTERFACE _GNU_SOURCE=1 _REENTRANT)

add_library(SDL_static STATIC $<TARGET_OBJECTS:sdl_objects>)
set_target_properties(SDL_static PROPERTIES OUTPUT_NAME SDL LINKER_LANGUAGE C)
target_link_libraries(SDL_static INTERFACE ${SDL_LINK_LIBS})
target_include_directories(SDL_static INTERFACE "${SDL_INCLUDE_DIR}"
  # SDL's internal headers, for tests that drive a driver operation directly
  "${SDLSRC}/src" "${SDLSRC}/src/video" "${SDLSRC}/src/events" "${SDLSRC}/src/audio"
  "${SDLSRC}/src/joystick")
target_compile_definitions(SDL_static INTERFACE _GNU_SOURCE=1 _REENTRANT)

# libSDLmain.a, SDL's own main wrapper as SDL's build makes it for Linux (its
# dummy main: on this platform SDL_main.h leaves a game's main alone), for
# the many games that link -lSDLmain.
add_library(SDLmain STATIC "${SDLSRC}/src/main/dummy/SDL_dummy_main.c")
target_include_directories(SDLmain PRIVATE "${SDL_INCLUDE_DIR}")
set_target_properties(SDLmain PROPERTIES OUTPUT_NAME SDLmain)

# libSDL.so for linking with -lSDL, as Debian's development package has it
add_custom_command(TARGET SDL POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink libSDL-1.2.so.0 "$<TARGET_FILE_DIR:SDL>/libSDL.so")

# ---- sdl-config and sdl.pc --------------------------------------------------
set(SDL_VERSION 1.2.15)
configure_file(cmake/sdl-config.in "${PROJECT_BINARY_DIR}/sdl-config" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(cmake/sdl.pc.in "${PROJECT_BINARY_DIR}/sdl.pc" @ONLY)

install(TARGETS SDL SDL_static SDLmain
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(CODE "execute_process(COMMAND ${CMAKE_COMMAND} -E create_symlink libSDL-1.2.so.0
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libSDL.so\")")
install(DIRECTORY "${SDL_INCLUDE_DIR}" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(PROGRAMS "${PROJECT_BINARY_DIR}/sdl-config" DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${PROJECT_BINARY_DIR}/sdl.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
