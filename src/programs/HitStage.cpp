// Hit stage: the geometry stage that hands each drawn triangle's vertex
// indices to the fragment stage's search for the listed triangle, the vertex
// and fragment texts around it, and the output lines of OUT_HIT.
#include "programs/HitStage.h"
#include "gl/GLState.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kSuffix = "Vs";

// One "varying <type> <name>;" declaration.
struct VARYING
{
    std::string Type, Name;
};

std::vector<std::string> Lines(const char* sz)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = sz; *p != '\0'; ++p)
    {
        line += *p;
        if (*p == '\n')
        {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The declaration line's varying, or false for any other line.
bool ParseVarying(const std::string& line, VARYING* pVarying)
{
    char szType[64], szName[128];
    if (std::sscanf(line.c_str(), " varying %63s %127[A-Za-z0-9_]", szType, szName) != 2)
        return false;
    *pVarying = {szType, szName};
    return true;
}

bool IsLibraryVarying(const std::vector<VARYING>& varyings, const std::string& name)
{
    for (const VARYING& V : varyings)
        if (V.Name == name)
            return true;
    return false;
}

// The written variable of a "\t<lhs> = <value>;" line ("" for none).
std::string WrittenVariable(const std::string& line)
{
    const size_t iEq = line.find(" = ");
    if (iEq == std::string::npos)
        return std::string();
    const size_t iStart = line.find_first_not_of(" \t");
    return iStart < iEq ? line.substr(iStart, iEq - iStart) : std::string();
}

bool Replace(std::string& text, const char* szMarker, const std::string& replacement)
{
    const size_t i = text.find(szMarker);
    if (i == std::string::npos)
        return false;
    text.replace(i, std::strlen(szMarker), replacement);
    return true;
}
} // namespace

namespace sqhit
{
bool DriverRunsGeometryShaders()
{
    if (!GLEW_VERSION_3_2)
        return false;
    int iMajor = 0, iMinor = 0;
    const char* szGLSL = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (szGLSL == nullptr || std::sscanf(szGLSL, "%d.%d", &iMajor, &iMinor) != 2 || iMajor * 100 + iMinor < 150)
        return false;
    GLint iGeometryUnits = 0, iCombinedUnits = 0;
    glGetIntegerv(GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, &iGeometryUnits);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iCombinedUnits);
    return iGeometryUnits >= kNumUnits && iCombinedUnits >= kFirstUnit + kNumUnits + 2;
}

bool MakeHitTexts(const char* szPSDecl, const char* szVaryingWrite, const char* szIndexBuiltin,
                  const char* szGeometryTemplate, const char* szFragmentSearch, HITTEXTS* pTexts)
{
    HITTEXTS& T = *pTexts;
    T = HITTEXTS();
    std::vector<VARYING> varyings;
    std::string inOut, copies;
    for (const std::string& line : Lines(szPSDecl))
    {
        VARYING V;
        if (!ParseVarying(line, &V))
        {
            T.VSDecl += line;
            continue;
        }
        varyings.push_back(V);
        T.VSDecl += "varying " + V.Type + " " + V.Name + kSuffix + ";\n";
        inOut += "in " + V.Type + " " + V.Name + kSuffix + "[];\nout " + V.Type + " " + V.Name + ";\n";
    }
    T.VSDecl += "varying float g_fHitVertex;\n";
    for (const std::string& line : Lines(szVaryingWrite))
    {
        const std::string lhs = WrittenVariable(line);
        if (IsLibraryVarying(varyings, lhs))
        {
            T.VaryingWrite += line.substr(0, line.find(lhs)) + lhs + kSuffix + line.substr(line.find(lhs) + lhs.size());
            copies += "    " + lhs + " = " + lhs + kSuffix + "[i];\n";
            continue;
        }
        T.VaryingWrite += line;
        // Built-in varyings reach the geometry stage through gl_in; the stage
        // writes gl_Position itself.
        if (lhs.compare(0, 3, "gl_") == 0 && lhs != "gl_Position")
            copies += "    " + lhs + " = gl_in[i]." + lhs + ";\n";
    }
    T.VaryingWrite += std::string("\tg_fHitVertex = ") + szIndexBuiltin + ".x;\n";
    // The search reads the topology maps by the library's addressing rule.
    T.FSDecl = std::string(szPSDecl) + sqprog::TexelAddressingText() + szFragmentSearch;
    T.Geometry = szGeometryTemplate;
    return Replace(T.Geometry, "[@1]", inOut) && Replace(T.Geometry, "[@2]", copies);
}

std::vector<std::string> HitRightHandSides(int iId)
{
    return {" = " + std::to_string(iId) + ".0;\n", " = vHitFace.x;\n", " = vHitFace.y;\n", " = vHitFace.z;\n"};
}

void PointHitSamplers(GLhandleARB hProgram)
{
    static const char* const kSamplers[kNumUnits] = {"g_sHitFaceCorners", "g_sHitFaceEntries", "g_sHitFaceRecords"};
    glUseProgramObjectARB(hProgram);
    for (int i = 0; i < kNumUnits; ++i)
    {
        const GLint iLocation = glGetUniformLocationARB(hProgram, kSamplers[i]);
        if (iLocation >= 0)
            glUniform1iARB(iLocation, kFirstUnit + i);
    }
    glUseProgramObjectARB(0);
}

void BindHitMaps(const CIntObj& Obj)
{
    const GLuint uMaps[kNumUnits] = {Obj.m_uFaceIndexMap, Obj.m_uAdjFaceMap, Obj.m_uAdjOffsetMap};
    for (int i = 0; i < kNumUnits; ++i)
    {
        glActiveTexture(GL_TEXTURE0 + kFirstUnit + i);
        glBindTexture(GL_TEXTURE_2D, uMaps[i]);
    }
    sqgl::UseTextureSamplers(kFirstUnit, kNumUnits);
}

void AttachDepth(const CIntManager& Man, bool bHit)
{
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 bHit ? Man.m_uHitDepthBuffer : Man.m_uDepthBuffer);
}
} // namespace sqhit
