// Hit stage: the vertex and fragment texts of the query program that finds
// each drawn triangle in the object's list from its provoking vertex and the
// interpolated hit codes, and the output lines of OUT_HIT.
#include "programs/HitStage.h"
#include "gl/GLState.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntObj.h"

#include <cstdio>

namespace
{
// Tests whether the driver can run the hit search, assembles the GLSL text for both stages, and
// connects the search's samplers to their maps. PointHitSamplers stores unit numbers in a program,
// and BindHitMaps puts an object's maps on those same units, so the two arrays must list the maps
// in one order.
const char* const kVertexVaryings = "flat out float g_fHitVertex;\nout vec4 g_vHitCode0;\nout vec2 g_vHitCode1;\n";
} // namespace

namespace sqhit
{
bool DriverRunsHitSearch()
{
    if (!GLEW_VERSION_3_0)
        return false;
    int iMajor = 0, iMinor = 0;
    const char* szGLSL = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    // Reads only the leading numbers, so "1.30" followed by vendor text gives 130 and passes,
    // while "1.20" gives 120 and fails.
    if (szGLSL == nullptr || std::sscanf(szGLSL, "%d.%d", &iMajor, &iMinor) != 2 || iMajor * 100 + iMinor < 130)
        return false;
    GLint iFragmentUnits = 0, iCombinedUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &iFragmentUnits);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iCombinedUnits);
    // The fragment limit counts the samplers one stage may use; the combined limit bounds the unit
    // numbers, hence the kFirstUnit offset there.
    return iFragmentUnits >= kNumUnits && iCombinedUnits >= kFirstUnit + kNumUnits + 2;
}

bool DriverRunsCornerMix()
{
    GLint iFragmentUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &iFragmentUnits);
    return DriverRunsHitSearch() && iFragmentUnits >= kFirstUnit + kNumUnits;
}

HITTEXTS MakeHitTexts(const char* szPSDecl, const char* szVaryingWrite, const char* szIndexBuiltin, const char* szCode,
                      const char* szSearch)
{
    HITTEXTS T;
    T.VSDecl = std::string(szPSDecl) + szCode + kVertexVaryings;
    // g_fHitVertex is assigned first because fHitCode takes it as input.
    T.VaryingWrite = std::string(szVaryingWrite) + "\tg_fHitVertex = fRoundIndex(" + szIndexBuiltin +
                     ".x);\n\tfHitCode(g_fHitVertex, g_vHitCode0, g_vHitCode1);\n";
    // The search reads the topology maps by the library's addressing rule.
    T.FSDecl = std::string(szPSDecl) + sqprog::TexelAddressingText() + szCode + szSearch;
    return T;
}

std::vector<std::string> HitRightHandSides(int iId)
{
    // The ".0" makes the id a float literal: 7 gives " = 7.0;".
    return {" = " + std::to_string(iId) + ".0;\n", " = vHitFace.x;\n", " = vHitFace.y;\n", " = vHitFace.z;\n"};
}

void PointHitSamplers(GLhandleARB hProgram)
{
    static const char* const kSamplers[kNumUnits] = {"g_sHitFaceCorners", "g_sHitFaceEntries", "g_sHitFaceRecords"};
    glUseProgramObjectARB(hProgram);
    for (int i = 0; i < kNumUnits; ++i)
    {
        const GLint iLocation = glGetUniformLocationARB(hProgram, kSamplers[i]);
        // A sampler the linker dropped has location -1 and is skipped.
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
        // The active unit is moved here and not restored by this loop.
        glActiveTexture(GL_TEXTURE0 + kFirstUnit + i);
        glBindTexture(GL_TEXTURE_2D, uMaps[i]);
    }
    sqgl::UseTextureSamplers(kFirstUnit, kNumUnits);
}
} // namespace sqhit
