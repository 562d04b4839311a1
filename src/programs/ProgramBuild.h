// GLSL program building, shared by the program generator and the
// geometry-program loader. Internal header.
#ifndef SURFQUERY_PROGRAMBUILD_H
#define SURFQUERY_PROGRAMBUILD_H

#include <GL/glew.h>

#include <cstddef>

namespace sqprog
{
/// Builds one program through the ARB shader-object interface.
/// phProgram: the program slot; it receives the new handle as soon as the
///   program object exists, so a failed build still leaves it for release.
/// szVertex, szFragment: NUL-terminated sources; either may be null, not both.
/// pszUniforms, piLocations, iNumUniforms: names to look up after linking and
///   where their locations go (-1 for a name the program does not use);
///   written only on success.
/// szProgramName: names the program in the log (e.g. "group program 1").
/// pszLog: may be null. On failure *pszLog is replaced by a new array
///   (array new) holding "<program>: <stage> shader failed to compile:\n<log>"
///   or "<program>: link failed:\n<log>"; on success it is left unchanged.
/// Returns true when every shader compiled and the program linked. Leaves no
/// program current and no unattached shader object alive.
bool CompileAndLink(GLhandleARB* phProgram, const char* szVertex, const char* szFragment,
                    const char* const* pszUniforms, int* piLocations, int iNumUniforms, const char* szProgramName,
                    char** pszLog);

/// Points every sampler "s0" ... "s10" that the linked program hProgram
/// declares at texture unit 0 ... 10, the units the passes bind the maps on,
/// once after the build so that a pass only binds textures. Used for the
/// library's own programs (group and geometry programs), whose samplers
/// follow that rule. Leaves no program current.
void PointSamplersAtUnits(GLhandleARB hProgram);

/// Replaces *pszLog (array new, may be null) by a copy of szText; leaves it
/// as it was when pszLog is null or the copy cannot be allocated.
void StoreBuildLog(char** pszLog, const char* szText);
} // namespace sqprog

#endif
