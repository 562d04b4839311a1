# pickdemo's window and scene, checked on a private Xvfb display.
if(TARGET pickdemo)
  add_test(NAME DemoWindow.OpensAndDrawsTheGradientTriangle
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_window.sh $<TARGET_FILE:pickdemo>)
  set_tests_properties(DemoWindow.OpensAndDrawsTheGradientTriangle PROPERTIES TIMEOUT 60)
endif()
