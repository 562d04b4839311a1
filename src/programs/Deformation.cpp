// Deformation functions: the application's GLSL hooks fPreVSDeform,
// fPostVSDeform and fPSDeform, the pre-deformation program's source, and the
// release of an object's programs.
#include "gl/GLState.h"
#include "manager/ErrorText.h"
#include "passes/Staleness.h"
#include "programs/AttributeNames.h"
#include "programs/DeformLines.h"
#include "programs/DeformParameters.h"
#include "programs/Placeholder.h"
#include "programs/PreDeformSource.h"
#include "programs/ProgramOwner.h"
#include "programs/TextCopy.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstring>
#include <new>
#include <string>

const char* const g_szIdentityPreVSDeform = "VSDEFORM fPreVSDeform( VSDEFORM In )                      \n"
                                            "{                                                         \n"
                                            "  VSDEFORM Out = In;                                      \n"
                                            "  // Functions for changing Out attributes go here        \n"
                                            "  return Out;                                             \n"
                                            "}                                                         \n";
const char* const g_szIdentityPostVSDeform = "PSDEFORM fPostVSDeform( PSDEFORM In )                     \n"
                                             "{                                                         \n"
                                             "  PSDEFORM Out = In;                                      \n"
                                             "  // Functions for changing Out attributes go here        \n"
                                             "  return Out;                                             \n"
                                             "}                                                         \n";
const char* const g_szIdentityPSDeform = "PSDEFORM fPSDeform( PSDEFORM In )                         \n"
                                         "{                                                         \n"
                                         "  PSDEFORM Out = In;                                      \n"
                                         "  // Functions for changing Out attributes go here        \n"
                                         "  return Out;                                             \n"
                                         "}                                                         \n";

// The pre-deformation vertex stage after the application's function. Places
// vertex i on the centre of its texel (column i mod S, row floor(i / S)) of
// the S x S position map under gluOrtho2D(0, S, 0, S), and hands the deformed
// position to the fragment stage in gl_TexCoord[0]. I1DTo2D is exact for every
// index below 2^24: it rounds the index without adding 0.5 to it and corrects
// the row when the division rounds across an integer.
#define SQ_PREDEFORM_ADDRESSING                                                                                        \
    "// Size of a dimension of the vertex attribute map, in texels.\n"                                                 \
    "uniform int g_iVtMapSize;\n"                                                                                      \
    "\n"                                                                                                               \
    "// Convert 1D index to 2D screen pixels.\n"                                                                       \
    "// i = 1D index, s = size of a screen line, in pixels\n"                                                          \
    "vec2 I1DTo2D(float i, float s)\n"                                                                                 \
    "{\n"                                                                                                              \
    "    float fIndex = floor(i) + step(0.5, fract(i));\n"                                                             \
    "    float fRow = floor(fIndex / s);\n"                                                                            \
    "    float fCol = fIndex - fRow * s;\n"                                                                            \
    "    if (fCol < 0.0) { fRow -= 1.0; fCol += s; }\n"                                                                \
    "    else if (fCol >= s) { fRow += 1.0; fCol -= s; }\n"                                                            \
    "    return vec2(fCol, fRow) + vec2(0.5);\n"                                                                       \
    "}\n"                                                                                                              \
    "\n"

const char* const g_szPreDeformVertexMain = SQ_PREDEFORM_ADDRESSING
    "// Vertex shader for vertex-level deformations\n"
    "void main()\n"
    "{\n"
    "    VSDEFORM In;\n"
    "[@3]\n"
    "    VSDEFORM Def = fPreVSDeform( In );\n"
    "    gl_Position = gl_ProjectionMatrix * vec4( I1DTo2D( Def.[@1].x, float(g_iVtMapSize) ), 0.0, 1.0 );\n"
    "    gl_TexCoord[0] = Def.vPos;\n"
    "}\n";

// The fast variant: the same addressing, the deformed position stored at the
// texel that the point of the main variant covers (its centre truncated);
// an index whose texel lies outside the S x S map (or is not a number)
// stores nothing, as the point would be clipped. Nothing is rasterised.
// GLSL 1.50 in the compatibility profile keeps the built-ins and functions
// of 1.20 the application's function may use and has the layout qualifier.
const char* const g_szPreDeformStoreHeader = "#version 150 compatibility\n"
                                             "#extension GL_ARB_shader_image_load_store : require\n";
const char* const g_szPreDeformStoreMain =
    SQ_PREDEFORM_ADDRESSING "// The S x S position map: texel i = vertex i.\n"
                            "layout(rgba32f) uniform writeonly image2D g_imgPositions;\n"
                            "\n"
                            "// Vertex shader for vertex-level deformations, stored from the vertex stage\n"
                            "void main()\n"
                            "{\n"
                            "    VSDEFORM In;\n"
                            "[@3]\n"
                            "    VSDEFORM Def = fPreVSDeform( In );\n"
                            "    float s = float(g_iVtMapSize);\n"
                            "    vec2 vTexel = I1DTo2D( Def.[@1].x, s );\n"
                            "    if (all(greaterThanEqual(vTexel, vec2(0.0))) && all(lessThan(vTexel, vec2(s))))\n"
                            "        imageStore(g_imgPositions, ivec2(vTexel), Def.vPos);\n"
                            "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
                            "}\n";
#undef SQ_PREDEFORM_ADDRESSING

const char* const g_szPreDeformFragment = "#version 120\n"
                                          "// Pixel shader for vertex-level deformations\n"
                                          "void main()\n"
                                          "{\n"
                                          "\tgl_FragData[0] = gl_TexCoord[0];\n"
                                          "}\n";

namespace
{
// szHeader ("#version ..."), the VSDEFORM declaration, the function, then
// the main part szMainPart with its markers filled (before the function is
// joined, so a marker in the application's text is never taken for one of
// ours). Null on failure.
char* ComposePreDeform(CIntObj& Obj, const CIntManager& M, const char* szText, const char* szIndexMember,
                       const char* szHeader, const char* szMainPart)
{
    char* szMain = sqtext::NewTextCopy(szMainPart);
    char* szSource = nullptr;
    if (szMain != nullptr && ReplaceMarker(Obj, szMain, "[@1]", szIndexMember) &&
        ReplaceMarker(Obj, szMain, "[@3]", M.m_szDeformInput))
    {
        // The application's text between #line directives, so that compiler
        // messages count its own lines.
        const std::string before = std::string(szHeader) + M.m_szVSDeformDecl + "\n";
        const std::string text =
            sqdeform::WithLineDirectives(before.c_str(), before.size(), szText, sqdeform::kPreDeformSource);
        const char* const szParts[] = {before.c_str(), text.c_str(), szMain};
        size_t iSize = 1;
        for (const char* sz : szParts)
            iSize += std::strlen(sz);
        szSource = new (std::nothrow) char[iSize];
        if (szSource != nullptr)
        {
            szSource[0] = '\0';
            for (const char* sz : szParts)
                std::strcat(szSource, sz);
        }
    }
    delete[] szMain;
    return szSource;
}

// Stores szText + "\n" into szField (released first). False when the array
// cannot be allocated (szField is then null).
bool StoreFunction(char*& szField, const char* szText)
{
    delete[] szField;
    szField = sqtext::NewTextCopy(szText, std::strlen(szText) + 2);
    if (szField == nullptr)
        return false;
    std::strcat(szField, "\n");
    return true;
}
} // namespace

int CIntObj::SetPreVSDeform(const char* szText)
{
    if (szText == nullptr)
    {
        // Off for good: no source, no program that a later
        // EnablePreVSDeform(true) could run. The next encode pass puts the
        // application's positions back into the position map.
        delete[] m_szPreVSDeform;
        m_szPreVSDeform = nullptr;
        delete[] m_szPreVSDeformStore;
        m_szPreVSDeformStore = nullptr;
        delete[] m_szPreVSDeformText;
        m_szPreVSDeformText = nullptr;
        sqprog::DeleteProgram(m_hPreDeform);
        sqprog::DeleteProgram(m_hPreDeformStore);
        for (GLhandleARB& h : m_hSinglePass)
            sqprog::DeleteProgram(h);
        for (GLhandleARB& h : m_hSinglePassNoClip)
            sqprog::DeleteProgram(h);
        m_bPreVSDeform = false;
        sqpass::MarkStale(*this);
        return 0;
    }
    int iIndex = LIST_END;
    if (!FindSlotAttribute(1, &iIndex, 0))
        return sqerr::FailObjectBuild(*this, -2, -2, "SetPreVSDeform");
    const char* szIndexMember = GeneratedMemberName(iIndex);
    if (szIndexMember == nullptr || m_pManager->m_szVSDeformDecl == nullptr || m_pManager->m_szDeformInput == nullptr)
        return sqerr::FailObjectBuild(*this, -1, -1, "SetPreVSDeform");
    char* szSource = nullptr;
    char* szStore = nullptr; // the fast variant; without it the points path runs
    char* szOwnText = nullptr;
    try
    {
        szSource =
            ComposePreDeform(*this, *m_pManager, szText, szIndexMember, "#version 120\n", g_szPreDeformVertexMain);
        if (szSource != nullptr)
            szStore = ComposePreDeform(*this, *m_pManager, szText, szIndexMember, g_szPreDeformStoreHeader,
                                       g_szPreDeformStoreMain);
        if (szSource != nullptr && !StoreFunction(szOwnText, szText))
        {
            delete[] szSource;
            szSource = nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    delete[] m_szPreVSDeformText;
    m_szPreVSDeformText = szOwnText;
    delete[] m_szPreVSDeform;
    m_szPreVSDeform = szSource;
    delete[] m_szPreVSDeformStore;
    m_szPreVSDeformStore = szStore;
    if (szSource == nullptr)
        return m_pManager->Fail(-1, "SetPreVSDeform", "out of memory", nullptr);
    int iResult = ReleasePrograms();
    if (iResult == 0)
        iResult = BuildPrograms();
    if (iResult != 0)
        return sqerr::FailObjectBuild(*this, iResult, iResult, "SetPreVSDeform");
    m_bPreVSDeform = true;
    return 0;
}

// The pixel and post-deformation setters: a text is stored with "\n" after
// it and the flag set; null releases the text and clears the flag. Either way
// the programs are rebuilt, except for a null that finds no text stored: the
// programs were built without the function then, and nothing changes.
static int SetStageFunction(CIntObj& Obj, bool& bEnabled, char*& szField, const char* szText, const char* szCall)
{
    if (szText == nullptr)
    {
        bEnabled = false;
        if (szField == nullptr)
            return 0;
        delete[] szField;
        szField = nullptr;
    }
    else
    {
        if (!StoreFunction(szField, szText))
            return Obj.m_pManager->Fail(-1, szCall, "out of memory", nullptr);
        bEnabled = true;
    }
    int iResult = Obj.ReleasePrograms();
    if (iResult == 0)
        iResult = Obj.BuildPrograms();
    return iResult != 0 ? sqerr::FailObjectBuild(Obj, iResult, iResult, szCall) : 0;
}

int CIntObj::SetPSDeform(const char* szText)
{
    return SetStageFunction(*this, m_bPSDeform, m_szPSDeform, szText, "SetPSDeform");
}

int CIntObj::SetPostVSDeform(const char* szText)
{
    return SetStageFunction(*this, m_bPostVSDeform, m_szPostVSDeform, szText, "SetPostVSDeform");
}

int CIntObj::ReleasePrograms()
{
    sqgl::CStateBlock backup(sqgl::kProgramBackup);
    glUseProgramObjectARB(0);
    sqdeform::ForgetPrograms(*this);
    for (GLhandleARB* ph : {&m_hPreDeform, &m_hPreDeformStore, &m_hRender})
        sqprog::DeleteProgram(*ph);
    for (GLhandleARB& h : m_hGroups)
        sqprog::DeleteProgram(h);
    for (GLhandleARB& h : m_hSinglePass)
        sqprog::DeleteProgram(h);
    for (GLhandleARB& h : m_hGroupsNoClip)
        sqprog::DeleteProgram(h);
    for (GLhandleARB& h : m_hSinglePassNoClip)
        sqprog::DeleteProgram(h);
    return 0;
}
