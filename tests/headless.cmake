# Suites that query spheres, tori and scenes against analytic truth, run on
# an EGL context with no X server (no DISPLAY).
# The names keep the suites' first file names: test_geometry_query is now
# maps_derived_query, test_setup manager_setup_order.
foreach(pair test_geometry_query:maps_derived_query test_query_run:passes_query_run test_setup:manager_setup_order)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 suite)
  list(GET pair 1 target)
  if(TARGET ${target})
    add_test(NAME Headless.${suite}_OnEglWithoutX
      COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY SQ_GL_CONTEXT=egl
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 $<TARGET_FILE:${target}>
      WORKING_DIRECTORY ${SURFQUERY_RUN_DIR})
    set_tests_properties(Headless.${suite}_OnEglWithoutX PROPERTIES TIMEOUT 600)
  endif()
endforeach()
