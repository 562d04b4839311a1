// The application's own view of a deformed object: the GLSL text that gives
// the application's vertex shader each vertex's deformed position and
// normal from the object's maps, and the call that sets the application's
// program up for it with the object's parameters and textures.
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "passes/QueryPaths.h"
#include "programs/DeformParameters.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntObj.h"

#include <new>
#include <string>

namespace
{
// The application's part after the texel addressing of texel.glsl.
const char kDeformedVertexPart[] = "// The deformed vertices of one object, read from its position and normal\n"
                                   "// maps (one texel per vertex: vertex i at column i mod S, row floor(i / S),\n"
                                   "// read at the texel centre with nearest filtering). Object space.\n"
                                   "uniform sampler2D g_sDeformedPositions;\n"
                                   "uniform sampler2D g_sDeformedNormals;\n"
                                   "uniform int g_iDeformedMapSize;\n"
                                   "\n"
                                   "// Texel centre of vertex fIndex (an integer held in a float, rounded to\n"
                                   "// the nearest); exact for every index below 2^24.\n"
                                   "vec2 fDeformedTexel(float fIndex)\n"
                                   "{\n"
                                   "    return fTexelCentre(fRoundIndex(fIndex), float(g_iDeformedMapSize));\n"
                                   "}\n"
                                   "\n"
                                   "// The deformed position (w = 1) and unit normal (zero where the map holds\n"
                                   "// none) of vertex fIndex.\n"
                                   "void fDeformedVertex(float fIndex, out vec4 vPos, out vec3 vNormal)\n"
                                   "{\n"
                                   "    vec2 vUV = fDeformedTexel(fIndex);\n"
                                   "    vPos = vec4(texture2DLod(g_sDeformedPositions, vUV, 0.0).xyz, 1.0);\n"
                                   "    vec3 vN = texture2DLod(g_sDeformedNormals, vUV, 0.0).xyz;\n"
                                   "    vNormal = dot(vN, vN) > 0.0 ? normalize(vN) : vec3(0.0);\n"
                                   "}\n";

// ApplyDeformation leaves its bindings and program for the application's
// draws and gives back only the active unit.
const sqgl::BACKUP kActiveUnitBackup = {0, 0, 0, 0};

bool IsLinkedProgram(GLhandleARB h)
{
    if (h == 0 || glIsProgram(static_cast<GLuint>(h)) == GL_FALSE)
        return false;
    GLint iLinked = 0;
    glGetObjectParameterivARB(h, GL_OBJECT_LINK_STATUS_ARB, &iLinked);
    return iLinked != 0;
}
} // namespace

const char* CIntObj::GetDeformedVertexSource()
{
    // Composed once, on the first call; the text lives as long as the
    // library.
    static const std::string source = std::string(sqprog::TexelAddressingText()) + kDeformedVertexPart;
    return source.c_str();
}

int CIntObj::ApplyDeformation(GLhandleARB hProgram)
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("ApplyDeformation");
    if (!IsLinkedProgram(hProgram))
        return m_pManager->Fail(-1, "ApplyDeformation", "the handle is not a linked program",
                                "link the program (with GetDeformedVertexSource in its vertex shader) first");
    sqpass::BringUpToDate(*this);
    int iMismatches = 0;
    sqdeform::PROGRAMREADS reads;
    try
    {
        reads = sqdeform::ReadsOf(*this, hProgram, std::string(), &iMismatches, true);
    }
    catch (const std::bad_alloc&)
    {
        iMismatches = 0; // nothing to apply beyond the maps
    }
    GLint iUnits = 1;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
    const int iPositionUnit = iUnits - 1, iNormalUnit = iUnits - 2;
    // The maps and the deformation textures stay bound, with sampler object
    // 0, for the application's draws; only the active unit is given back.
    const sqgl::CStateBlock keepActiveUnit(kActiveUnitBackup);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + iPositionUnit));
    glBindTexture(GL_TEXTURE_2D, m_uPositionMap);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + iNormalUnit));
    glBindTexture(GL_TEXTURE_2D, m_uNormalMap);
    sqgl::UseTextureSamplers(iNormalUnit, 2);
    sqdeform::BindTextures(*this);

    glUseProgramObjectARB(hProgram);
    const struct
    {
        const char* szName;
        GLint iValue;
    } kMaps[] = {{"g_sDeformedPositions", iPositionUnit},
                 {"g_sDeformedNormals", iNormalUnit},
                 {"g_iDeformedMapSize", m_iVtMapSize}};
    for (const auto& map : kMaps)
    {
        const GLint iLocation = glGetUniformLocationARB(hProgram, map.szName);
        if (iLocation >= 0)
            glUniform1iARB(iLocation, map.iValue);
    }
    if (reads.hProgram == hProgram)
        sqdeform::ApplyReads(*this, reads);
    if (iMismatches > 0)
        return m_pManager->Fail(-2, "ApplyDeformation",
                                "the program declares a deformation parameter or texture with another type than "
                                "the one set (that one is left unset)",
                                "declare it as SetDeformParameter / SetDeformTexture set it");
    return 0;
}
