# meshprobe: its CPU parts as a GoogleTest binary, and the tool run headless
# on the shipped mesh.
if(TARGET meshprobe_core)
  add_executable(meshprobe_test ${PROJECT_SOURCE_DIR}/examples/meshprobe/meshprobe_test.cpp)
  target_link_libraries(meshprobe_test PRIVATE meshprobe_core GTest::gtest_main surfquery_warnings)
  target_compile_definitions(meshprobe_test PRIVATE
    MESHPROBE_DATA_DIR="${PROJECT_SOURCE_DIR}/examples/meshprobe/data")
  gtest_discover_tests(meshprobe_test
    WORKING_DIRECTORY ${SURFQUERY_RUN_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
if(TARGET meshprobe)
  add_test(NAME Meshprobe.TorusKnotAllKinds
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/meshprobe.sh $<TARGET_FILE:meshprobe>
      ${PROJECT_SOURCE_DIR}/examples/meshprobe/data/torusknot.obj)
  set_tests_properties(Meshprobe.TorusKnotAllKinds PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endif()
