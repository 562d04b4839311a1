# Suites that query spheres, tori and scenes against analytic truth, run on
# an EGL context with no X server (no DISPLAY).
foreach(suite test_geometry_query test_query_run test_setup)
  if(TARGET ${suite})
    add_test(NAME Headless.${suite}_OnEglWithoutX
      COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY SQ_GL_CONTEXT=egl
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 $<TARGET_FILE:${suite}>
      WORKING_DIRECTORY ${SURFQUERY_RUN_DIR})
    set_tests_properties(Headless.${suite}_OnEglWithoutX PROPERTIES TIMEOUT 600)
  endif()
endforeach()
