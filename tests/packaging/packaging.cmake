# A consumer project built against the installed package (CMake package and
# pkg-config) and through add_subdirectory.
foreach(mode install pkgconfig subdirectory)
  add_test(NAME Packaging.ConsumerThrough_${mode}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/consumer.sh ${mode} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(Packaging.ConsumerThrough_${mode} PROPERTIES TIMEOUT 300)
endforeach()

# The public headers before and after each OpenGL loader's header.
foreach(loader glew epoxy glfw generated)
  add_test(NAME Packaging.IncludeOrder_${loader}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/include_order.sh ${loader} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(Packaging.IncludeOrder_${loader} PROPERTIES TIMEOUT 300)
endforeach()

# The one-line library-only build of the README.
add_test(NAME Packaging.LibraryOnlyBuild COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/library_only.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Packaging.LibraryOnlyBuild PROPERTIES TIMEOUT 600)
