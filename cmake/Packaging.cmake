# Install layout and the Debian package. The programs go to bin, the manual
# pages (compressed, as Debian wants them) to share/man/man1, the examples
# with the shipped templates to share/doc/rulepaint/examples, and the licence
# and changelog in Debian's forms to share/doc/rulepaint.
include(GNUInstallDirs)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(RULEPAINT_MAINTAINER "The rulepaint developers <rulepaint-dev@example.org>")

set(RULEPAINT_MAN_PAGES rulepaint.1 rulepaint-template.1 rulepaint-check.1)
set(man_outputs)
foreach(page IN LISTS RULEPAINT_MAN_PAGES)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  # The footer gains the project's version; -n keeps the name and time stamp
  # out of the archive, so packages are reproducible.
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "sed \"$3\" \"$1\" | gzip -9 -n > \"$2\""
            sh ${source} ${output} "1s/ \"rulepaint\" / \"rulepaint ${PROJECT_VERSION}\" /"
    DEPENDS ${source}
    VERBATIM)
  list(APPEND man_outputs ${output})
endforeach()
add_custom_target(rulepaint-man-pages ALL DEPENDS ${man_outputs})

set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(rulepaint-changelog ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${changelog}
          -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${RULEPAINT_MAINTAINER}"
          -DPYTHON=${Python3_EXECUTABLE} -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  BYPRODUCTS ${changelog}
  COMMENT "Debian changelog from CHANGELOG.md"
  VERBATIM)

install(TARGETS rulepaint rulepaint-template rulepaint-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Shell completions where bash-completion and Debian's zsh look for them.
foreach(program rulepaint rulepaint-template rulepaint-check)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completions/bash/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completions/zsh/_${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Rendered pictures are what a run leaves behind, not part of the examples.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN "out.bmp" EXCLUDE
  PATTERN "*.out.bmp" EXCLUDE
  PATTERN "render-gallery" EXCLUDE)

if(RULEPAINT_TESTS)
  foreach(page IN LISTS RULEPAINT_MAN_PAGES)
    add_test(NAME man_page_warnings.${page}
      COMMAND sh ${PROJECT_SOURCE_DIR}/docs/check_man_page.sh ${PROJECT_SOURCE_DIR}/docs/${page})
  endforeach()
  add_test(NAME shell_completions
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/completions_test.sh ${PROJECT_SOURCE_DIR})
  # The installed layout is that of programs a shell starts, which a
  # WebAssembly build does not make.
  if(NOT EMSCRIPTEN)
    add_test(NAME install_into_prefix
      COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh
              ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rulepaint)
set(CPACK_PACKAGE_VENDOR "The rulepaint developers")
set(CPACK_PACKAGE_CONTACT "${RULEPAINT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "paint a BMP picture from rules in a text file")
set(CPACK_PACKAGE_DESCRIPTION
  "rulepaint reads config.txt in the current directory: the name of a template
bitmap, the name of the picture to write, and up to nine complete
if/then/else rules, each line at most 48 characters, in a small integer
expression language over the pixel's column, row and the image size. It
copies the template's header and computes every pixel from the first rule
that serves it. rulepaint-check reports every error of a config.txt at its
line and column and forecasts the run; rulepaint-template writes template
headers of any size.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  # dpkg-shlibdeps cannot read cross-built programs: the Depends are written
  # here, the same libraries and versions it finds for the native build (the
  # programs need GLIBC_2.34, GCC_3.0 and CXXABI_1.3.9 at most).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 5)")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
configure_file(cmake/CPackProjectConfig.cmake.in ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
