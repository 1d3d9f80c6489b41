# Release builds carry Debian's hardening flags, as dpkg-buildflags gives them
# with hardening=+all: _FORTIFY_SOURCE, the stack protector, RELRO with
# BIND_NOW, and PIE (which Debian's compilers make by default, so
# dpkg-buildflags adds no flag for it). They come on top of the build's own flags: the -O and -g
# words of dpkg-buildflags are dropped, so Release keeps its -O3 and no
# debug information. Machines without dpkg-buildflags build without them.
option(RULEPAINT_HARDENING "Add the dpkg-buildflags hardening flags to Release builds" ON)
if(RULEPAINT_HARDENING AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT EMSCRIPTEN)
  find_program(RULEPAINT_DPKG_BUILDFLAGS dpkg-buildflags)
  if(RULEPAINT_DPKG_BUILDFLAGS)
    set(host_arch)
    if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(host_arch DEB_HOST_ARCH=arm64)
    endif()
    set(rulepaint_hardening_compile)
    set(rulepaint_hardening_link)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      # Run in the source folder: its -ffile-prefix-map then keeps build paths out of the binaries.
      execute_process(
        COMMAND env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${host_arch} ${RULEPAINT_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O[0-9sgz]*|g[0-9]*)$")
      if(kind STREQUAL "LDFLAGS")
        list(APPEND rulepaint_hardening_link ${flags})
      else()
        list(APPEND rulepaint_hardening_compile ${flags})
      endif()
    endforeach()
    add_compile_options(${rulepaint_hardening_compile})
    add_link_options(${rulepaint_hardening_link})
    message(STATUS "Hardening flags: ${rulepaint_hardening_compile} ${rulepaint_hardening_link}")
  endif()
endif()
