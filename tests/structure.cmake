# The library's shape: the folder layering rejects an include it does not
# declare.
add_test(NAME Structure.LayeringRejectsAnUndeclaredInclude
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layering_check.cmake)
