# The skinning example, picked with the pointer on a private Xvfb display.
if(TARGET skinning)
  add_test(NAME SkinningExample.PicksTheTubeUnderThePointer
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/skinning_example.sh $<TARGET_FILE:skinning>)
  set_tests_properties(SkinningExample.PicksTheTubeUnderThePointer PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endif()
