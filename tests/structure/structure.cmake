# The library's shape: what a shared build of its objects exports (nothing
# but the public API, through the visibility marks alone, without the
# export map), that the library defines nothing internal in the global
# namespace, and that the folder layering rejects an include it does not
# declare.
add_library(sq_exports_check SHARED ${SURFQUERY_LAYER_OBJECTS})
target_link_libraries(sq_exports_check PRIVATE GLEW::GLEW OpenGL::GLU OpenGL::GL)
add_test(NAME Structure.SharedBuildExportsOnlyTheApi
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/exports.sh $<TARGET_FILE:sq_exports_check>)
add_test(NAME Structure.InternalCodeSitsInANamespace
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/exports.sh --namespaces $<TARGET_FILE:surfquery>)
add_test(NAME Structure.LayeringRejectsAnUndeclaredInclude
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/layering_check.cmake)
