# pickdemo's picking, driven by the pointer on a private Xvfb display.
if(TARGET pickdemo)
  add_test(NAME DemoPick.SelectsExactlyThePixelsOfTheTriangle
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_pick.sh $<TARGET_FILE:pickdemo>)
  set_tests_properties(DemoPick.SelectsExactlyThePixelsOfTheTriangle PROPERTIES TIMEOUT 90)
endif()
