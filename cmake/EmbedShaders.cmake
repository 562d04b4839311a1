# Writes a C++ source that carries the library's GLSL files as byte arrays,
# with a table by bare file name (programs/BuiltinShaders.h). Run at build
# time, whenever a GLSL file changes:
#   cmake -DOUTPUT=<file.cpp> -DSHADERS=<a.glsl|b.glsl|...> -P EmbedShaders.cmake
# SHADERS separates the paths with '|', since ';' would split the command line.
if(NOT OUTPUT OR NOT SHADERS)
  message(FATAL_ERROR "EmbedShaders.cmake: OUTPUT and SHADERS are required")
endif()
string(REPLACE "|" ";" shaders "${SHADERS}")
set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS shaders)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  # Every byte as 0xNN, followed by the terminating zero.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND arrays "const unsigned char kText${index}[] = {${hex}0x00};\n")
  string(APPEND entries "    {\"${name}\", kText${index}, ${bytes}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from the files in shaders/; edit those, not this.\n"
  "#include \"programs/BuiltinShaders.h\"\n\n"
  "namespace sqprog\n{\nnamespace\n{\n${arrays}} // namespace\n\n"
  "const BUILTINSHADER g_BuiltinShaders[] = {\n${entries}};\n"
  "const int g_iNumBuiltinShaders = ${index};\n"
  "} // namespace sqprog\n")
# Rewritten only when it changed, so that an unchanged set does not recompile.
configure_file("${OUTPUT}.tmp" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.tmp")
