// The application's deformation texts inside generated programs: #line
// directives so that compiler messages count the application's own lines,
// and the build log's naming of the function that failed. Internal header.
#ifndef SURFQUERY_DEFORMLINES_H
#define SURFQUERY_DEFORMLINES_H

#include <string>

class CIntObj;

namespace sqdeform
{
/// Source-string numbers of the three texts in compiler messages (the
/// library's own text is 0).
constexpr int kPreDeformSource = 1;
constexpr int kPostDeformSource = 2;
constexpr int kPixelDeformSource = 3;

/// The text to insert after iBeforeLength characters of szBefore: szText
/// between two #line directives. The first makes szText's first line line 1
/// of source string iSource; the second gives the text after it back its
/// own line numbers in source string 0. Written for GLSL below 3.30, where
/// "#line n" numbers the next line n + 1. The insertion point must be the
/// start of a line or end one: the result starts and ends with a newline.
std::string WithLineDirectives(const char* szBefore, size_t iBeforeLength, const char* szText, int iSource);

/// Replaces the first szMarker of szText (array new, replaced) by szFunction
/// between the directives above; a text without the marker is left as it
/// is. False when an allocation fails (szText unchanged).
bool ReplaceWithLines(CIntObj& Obj, char*& szText, const char* szMarker, const char* szFunction, int iSource);

/// After a failed build: puts, before the compiler's log in m_szBuildLog,
/// the line naming the deformation function whose stage failed to compile
/// ("pre-deformation function fPreVSDeform", "post-deformation function
/// fPostVSDeform", "pixel deformation function fPSDeform"), when the failed
/// stage holds one.
void NameFailedFunction(CIntObj& Obj);
} // namespace sqdeform

#endif
