# The library's folders as layers: each folder under src/ is an object
# library that names the folders it may include from. A folder can name only
# folders declared before it, so the include graph between folders has no
# cycle; configuring fails when a source includes a folder it did not name.
#
#   surfquery_layer(<folder> SOURCES <files...> [DEPENDS <folders...>])
#
# Sources are relative to src/<folder>. Includes of the form
# "<folder>/<file>" are checked against the folder itself and DEPENDS (not
# transitively: a layer names every folder it includes from).

set(SURFQUERY_LAYERS "")
set(SURFQUERY_LAYER_OBJECTS "")

# Sets out_var to the first include of a source in src/<folder> (under
# root) that names a folder outside the folder itself and allowed, as
# "<file> includes \"<folder>/\""; empty when there is none.
function(surfquery_find_layer_violation root folder allowed out_var)
  set(${out_var} "" PARENT_SCOPE)
  file(GLOB files ${root}/src/${folder}/*.cpp ${root}/src/${folder}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*" "\\1" target "${line}")
      if(NOT target STREQUAL "surfquery" AND NOT target STREQUAL folder AND NOT target IN_LIST allowed)
        file(RELATIVE_PATH rel ${root} ${f})
        set(${out_var} "${rel} includes \"${target}/\"" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
endfunction()

function(surfquery_layer folder)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  foreach(dep ${L_DEPENDS})
    if(NOT dep IN_LIST SURFQUERY_LAYERS)
      message(FATAL_ERROR "layering: '${folder}' depends on '${dep}', which is not a layer declared before it")
    endif()
  endforeach()
  surfquery_find_layer_violation(${PROJECT_SOURCE_DIR} ${folder} "${L_DEPENDS}" violation)
  if(violation)
    message(FATAL_ERROR "layering: ${violation}, a folder the layer '${folder}' does not depend on "
                        "(it depends on: ${L_DEPENDS}); see docs/architecture.md")
  endif()
  set(sources "")
  foreach(src ${L_SOURCES})
    if(IS_ABSOLUTE "${src}")
      list(APPEND sources ${src})
    else()
      list(APPEND sources ${PROJECT_SOURCE_DIR}/src/${folder}/${src})
    endif()
  endforeach()
  if(NOT sources)
    # A folder of headers only: its includes are checked, nothing is built.
    set(SURFQUERY_LAYERS ${SURFQUERY_LAYERS} ${folder} PARENT_SCOPE)
    return()
  endif()
  add_library(sq_${folder} OBJECT ${sources})
  target_include_directories(sq_${folder} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
                                                  ${PROJECT_SOURCE_DIR}/include/surfquery)
  target_link_libraries(sq_${folder} PRIVATE GLEW::GLEW OpenGL::GLU OpenGL::GL surfquery_warnings)
  # Only what the public headers mark is exported, in static and shared
  # builds alike.
  set_target_properties(sq_${folder} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set(SURFQUERY_LAYERS ${SURFQUERY_LAYERS} ${folder} PARENT_SCOPE)
  set(SURFQUERY_LAYER_OBJECTS ${SURFQUERY_LAYER_OBJECTS} $<TARGET_OBJECTS:sq_${folder}> PARENT_SCOPE)
endfunction()
