// The built-in copies of the library's GLSL files, generated at build time
// from shaders/ (cmake/EmbedShaders.cmake). Internal header.
#ifndef SURFQUERY_BUILTINSHADERS_H
#define SURFQUERY_BUILTINSHADERS_H

#include <cstddef>

namespace sqprog
{
/// One GLSL file: its bare name, its bytes as stored in shaders/ followed by
/// a zero byte, and its size without that zero.
struct BUILTINSHADER
{
    const char* szName;
    const unsigned char* pText;
    size_t iSize;
};

/// Every file of the list in CMakeLists.txt, in that order.
extern const BUILTINSHADER g_BuiltinShaders[];
extern const int g_iNumBuiltinShaders;
} // namespace sqprog

#endif
