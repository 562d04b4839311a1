// Deformation texts inside generated programs: #line directives around each
// application text, and the build log line that names the failed function.
#include "programs/DeformLines.h"
#include "programs/Placeholder.h"
#include "programs/ProgramBuild.h"
#include "surfquery/IntObj.h"

#include <cstring>
#include <new>

namespace
{
size_t CountLines(const char* sz, size_t iLength)
{
    size_t n = 0;
    for (size_t i = 0; i < iLength; ++i)
        n += sz[i] == '\n' ? 1 : 0;
    return n;
}

bool StartsWith(const char* sz, const char* szPrefix)
{
    return std::strncmp(sz, szPrefix, std::strlen(szPrefix)) == 0;
}
} // namespace

namespace sqdeform
{
std::string WithLineDirectives(const char* szBefore, size_t iBeforeLength, const char* szText, int iSource)
{
    // Below GLSL 3.30, "#line n" makes the next line n + 1.
    std::string s = "\n#line 0 " + std::to_string(iSource) + "\n" + szText + "\n";
    // The closing directive's own physical line d: "#line d" numbers the
    // line after it d + 1, as if nothing had been inserted before it.
    const size_t d = CountLines(szBefore, iBeforeLength) + CountLines(s.c_str(), s.size()) + 1;
    return s + "#line " + std::to_string(d) + " 0\n";
}

bool ReplaceWithLines(CIntObj& Obj, char*& szText, const char* szMarker, const char* szFunction, int iSource)
{
    const char* pHit = std::strstr(szText, szMarker);
    if (pHit == nullptr)
        return true; // a template without the marker leaves the text out
    try
    {
        const std::string s = WithLineDirectives(szText, static_cast<size_t>(pHit - szText), szFunction, iSource);
        return sqprog::ReplaceMarker(Obj, szText, szMarker, s.c_str());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

void NameFailedFunction(CIntObj& Obj)
{
    const char* szLog = Obj.m_szBuildLog;
    if (szLog == nullptr)
        return;
    const bool bPost = Obj.m_bPostVSDeform && Obj.m_szPostVSDeform != nullptr;
    const bool bPixel = Obj.m_bPSDeform && Obj.m_szPSDeform != nullptr;
    const char* szFunction = nullptr;
    if (StartsWith(szLog, "pre-deformation program: vertex shader failed"))
        szFunction = "pre-deformation function fPreVSDeform";
    else if (StartsWith(szLog, "group program ") && std::strstr(szLog, ": vertex shader failed") != nullptr && bPost)
        szFunction = "post-deformation function fPostVSDeform";
    else if (StartsWith(szLog, "group program ") && std::strstr(szLog, ": fragment shader failed") != nullptr && bPixel)
        szFunction = "pixel deformation function fPSDeform";
    if (szFunction == nullptr)
        return;
    try
    {
        const std::string s =
            std::string("in the ") + szFunction + " (lines count from the first line of its text):\n" + szLog;
        sqprog::StoreBuildLog(&Obj.m_szBuildLog, s.c_str());
    }
    catch (const std::bad_alloc&)
    {
    }
}
} // namespace sqdeform
