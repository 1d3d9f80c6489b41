# WebAssembly builds with emscripten: what emcc does not find by itself, and
# how the test suites and the whole-run driver reach files under Node.

# emcc does not search /usr/include, where the header-only SIMDe lives; a
# folder holding just a link to it keeps every other host header out of the
# target's search path.
set(RULEPAINT_SIMDE_INCLUDE /usr/include/simde CACHE PATH "SIMDe headers")
if(EXISTS ${RULEPAINT_SIMDE_INCLUDE})
  set(simde_folder ${PROJECT_BINARY_DIR}/simde-include)
  file(MAKE_DIRECTORY ${simde_folder})
  file(CREATE_LINK ${RULEPAINT_SIMDE_INCLUDE} ${simde_folder}/simde SYMBOLIC)
  target_include_directories(rulepaint_core SYSTEM PUBLIC ${simde_folder})
endif()

# Programs that run under Node: the real file system and current directory,
# streams flushed when exit() ends the run, memory that grows with the image.
add_library(rulepaint_node_io INTERFACE)
target_link_options(rulepaint_node_io INTERFACE
  -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1)
target_link_libraries(rulepaint PRIVATE rulepaint_node_io)
