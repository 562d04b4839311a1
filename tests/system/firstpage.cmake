# The README's first page (examples/firstpage), driven by the pointer on a
# private Xvfb display.
if(TARGET firstpage)
  add_test(NAME FirstPage.PrintsTheSphereUnderThePointer
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/firstpage.sh $<TARGET_FILE:firstpage>)
  set_tests_properties(FirstPage.PrintsTheSphereUnderThePointer PROPERTIES TIMEOUT 120)
endif()
