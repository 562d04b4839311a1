// Deformation functions: the application's GLSL hooks fPreVSDeform,
// fPostVSDeform and fPSDeform, the pre-deformation program's source, and the
// release of an object's programs.
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "maps/Staleness.h"
#include "programs/AttributeNames.h"
#include "programs/DeformLines.h"
#include "programs/DeformParameters.h"
#include "programs/Placeholder.h"
#include "programs/PreDeformSource.h"
#include "programs/ProgramBuild.h"
#include "programs/ProgramOwner.h"
#include "programs/ReservedNames.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "util/ErrorText.h"
#include "util/TextCopy.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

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

// The pre-deformation vertex stage after the application's function (the
// texel addressing of texel.glsl comes before the function). Places vertex
// i on the centre of its texel (column i mod S, row floor(i / S)) of the
// S x S position map under gluOrtho2D(0, S, 0, S), and hands the deformed
// position to the fragment stage in gl_TexCoord[0]. I1DTo2D rounds the
// index to the nearest integer and is exact for every index below 2^24.
#define SQ_PREDEFORM_ADDRESSING                                                                                        \
    "// Size of a dimension of the vertex attribute map, in texels.\n"                                                 \
    "uniform int g_iVtMapSize;\n"                                                                                      \
    "\n"                                                                                                               \
    "// Convert 1D index to 2D screen pixels.\n"                                                                       \
    "// i = 1D index, s = size of a screen line, in pixels\n"                                                          \
    "vec2 I1DTo2D(float i, float s)\n"                                                                                 \
    "{\n"                                                                                                              \
    "    return fTexelCell(fRoundIndex(i), s) + vec2(0.5);\n"                                                          \
    "}\n"                                                                                                              \
    "\n"

namespace sqdeform
{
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
} // namespace sqdeform

namespace
{
// szHeader ("#version ..."), the texel addressing, the VSDEFORM declaration, the function, then
// the main part szMainPart with its markers filled (before the function is
// joined, so a marker in the application's text is never taken for one of
// ours). Null on failure.
char* ComposePreDeform(CIntObj& Obj, const CIntManager& M, const char* szText, const char* szIndexMember,
                       const char* szHeader, const char* szMainPart)
{
    char* szMain = sqtext::NewTextCopy(szMainPart);
    char* szSource = nullptr;
    if (szMain != nullptr && sqprog::ReplaceMarker(Obj, szMain, "[@1]", szIndexMember) &&
        sqprog::ReplaceMarker(Obj, szMain, "[@3]", M.m_szDeformInput))
    {
        // The application's text between #line directives, so that compiler
        // messages count its own lines.
        const std::string before = std::string(szHeader) + sqprog::TexelAddressingText() + M.m_szVSDeformDecl + "\n";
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

// szText + "\n" in a new array; null when it cannot be allocated.
char* FunctionCopy(const char* szText)
{
    char* sz = sqtext::NewTextCopy(szText, std::strlen(szText) + 2);
    if (sz != nullptr)
        std::strcat(sz, "\n");
    return sz;
}

// A text that uses one of the library's own names is refused: declared in
// the application's text, a sampler such as s1 would be the same uniform as
// the query program's own and read the application's texture instead of the
// map. True (with the reason in the build log) when szText is refused.
bool UsesReservedName(CIntObj& Obj, const char* szText, const char* szFunction)
{
    const char* szName = sqdeform::FindReservedName(szText);
    if (szName == nullptr)
        return false;
    try
    {
        const std::string log = std::string("in the ") + szFunction + ": the name " + szName +
                                " is reserved for the library's own programs; rename it\n";
        sqprog::StoreBuildLog(&Obj.m_szBuildLog, log.c_str());
    }
    catch (const std::bad_alloc&)
    {
    }
    return true;
}

// Builds Obj's programs with the candidate texts put into the fields for
// the build. The new programs are published only when every one of them
// linked (BuildPrograms); the candidates are then kept and the texts they
// replace released. On failure the fields get their texts back, the
// candidates are released, and the object keeps the programs it had.
// Before the manager has bindings nothing is built: the candidates are kept
// and SetInputBindings builds the programs from them. Returns
// BuildPrograms' result (0 when nothing is built).
int BuildWithTexts(CIntObj& Obj, char** const* pszFields, char** pszCandidates, int iCount)
{
    for (int i = 0; i < iCount; ++i)
        std::swap(*pszFields[i], pszCandidates[i]);
    const int iResult = Obj.m_pManager->m_pBindings != nullptr ? Obj.BuildPrograms() : 0;
    for (int i = 0; i < iCount; ++i)
    {
        if (iResult != 0)
            std::swap(*pszFields[i], pszCandidates[i]);
        delete[] pszCandidates[i];
        pszCandidates[i] = nullptr;
    }
    return iResult;
}
} // namespace

bool sqdeform::ComposePreDeformSources(CIntObj& Obj, const char* szText, char** pszSource, char** pszStore)
{
    *pszSource = *pszStore = nullptr;
    const CIntManager& M = *Obj.m_pManager;
    int iIndex = LIST_END;
    if (!Obj.FindSlotAttribute(1, &iIndex, 0))
        return false;
    const char* szIndexMember = sqprog::GeneratedMemberName(iIndex);
    if (szIndexMember == nullptr || M.m_szVSDeformDecl == nullptr || M.m_szDeformInput == nullptr)
        return false;
    try
    {
        *pszSource = ComposePreDeform(Obj, M, szText, szIndexMember, "#version 120\n", g_szPreDeformVertexMain);
        if (*pszSource != nullptr)
            *pszStore =
                ComposePreDeform(Obj, M, szText, szIndexMember, g_szPreDeformStoreHeader, g_szPreDeformStoreMain);
    }
    catch (const std::bad_alloc&)
    {
    }
    return *pszSource != nullptr;
}

int CIntObj::SetPreVSDeform(const char* szText)
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("SetPreVSDeform");
    if (szText == nullptr)
    {
        // Off for good: no text, no source, no program that a later
        // EnablePreVSDeform(true) could run. The next encode pass puts the
        // application's positions back into the position map.
        for (char** psz : {&m_szPreVSDeformText, &m_szPreVSDeform, &m_szPreVSDeformStore})
        {
            delete[] * psz;
            *psz = nullptr;
        }
        for (GLhandleARB* ph : {&m_hPreDeform, &m_hPreDeformStore})
        {
            sqdeform::ForgetProgram(*this, *ph);
            sqprog::DeleteProgram(*ph);
        }
        auto dropAll = [this](GLhandleARB(&hGroups)[16])
        {
            for (GLhandleARB& h : hGroups)
            {
                sqdeform::ForgetProgram(*this, h);
                sqprog::DeleteProgram(h);
            }
        };
        dropAll(m_hSinglePass); // the single-pass programs hold the text too
        dropAll(m_hSinglePassNoClip);
        if (m_pDeformState != nullptr)
            m_pDeformState->bPreText = false;
        m_bPreVSDeform = false;
        sqmaps::MarkStale(*this);
        return 0;
    }
    // Bindings in force without an index attribute can place no vertex.
    int iIndex = LIST_END;
    const bool bBindings = m_pManager->m_pBindings != nullptr;
    if (bBindings && !FindSlotAttribute(1, &iIndex, 0))
        return sqerr::FailObjectBuild(*this, -2, -2, "SetPreVSDeform");
    if (UsesReservedName(*this, szText, "pre-deformation function fPreVSDeform"))
        return sqerr::FailObjectBuild(*this, -1, -1, "SetPreVSDeform");
    char* szCandidate = FunctionCopy(szText);
    if (szCandidate == nullptr)
        return m_pManager->Fail(-1, "SetPreVSDeform", "out of memory", nullptr);
    char** const pszFields[1] = {&m_szPreVSDeformText};
    const int iResult = BuildWithTexts(*this, pszFields, &szCandidate, 1);
    if (iResult != 0)
        return sqerr::FailObjectBuild(*this, iResult, iResult, "SetPreVSDeform");
    m_bPreVSDeform = true;
    return 0;
}

namespace
{
// The pixel and post-deformation setters: a text is stored with "\n" after
// it and the flag set; null releases the text and clears the flag. Either way
// the programs are rebuilt, except for a null that finds no text stored (the
// programs were built without the function then, and nothing changes) and
// before the manager has bindings (SetInputBindings builds them). A text
// that does not build leaves the previous text and flag in force.
// szFunction names the function in build logs, szCall the setter in the
// error text.
int SetStageFunction(CIntObj& Obj, bool& bEnabled, char*& szField, const char* szText, const char* szFunction,
                     const char* szCall)
{
    if (!sqgl::ContextIsCurrent())
        return Obj.m_pManager->FailNoContext(szCall);
    if (szText == nullptr && szField == nullptr)
    {
        bEnabled = false;
        return 0;
    }
    if (szText != nullptr && UsesReservedName(Obj, szText, szFunction))
        return sqerr::FailObjectBuild(Obj, -1, -1, szCall);
    char* szCandidate = nullptr;
    if (szText != nullptr && (szCandidate = FunctionCopy(szText)) == nullptr)
        return Obj.m_pManager->Fail(-1, szCall, "out of memory", nullptr);
    const bool bWasEnabled = bEnabled;
    bEnabled = szText != nullptr;
    char** const pszFields[1] = {&szField};
    const int iResult = BuildWithTexts(Obj, pszFields, &szCandidate, 1);
    if (iResult != 0)
    {
        bEnabled = bWasEnabled;
        return sqerr::FailObjectBuild(Obj, iResult, iResult, szCall);
    }
    return 0;
}
} // namespace

int CIntObj::SetPSDeform(const char* szText)
{
    return SetStageFunction(*this, m_bPSDeform, m_szPSDeform, szText, "pixel deformation function fPSDeform",
                            "SetPSDeform");
}

int CIntObj::SetPostVSDeform(const char* szText)
{
    return SetStageFunction(*this, m_bPostVSDeform, m_szPostVSDeform, szText, "post-deformation function fPostVSDeform",
                            "SetPostVSDeform");
}

int CIntObj::ReleasePrograms()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("ReleasePrograms");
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
    for (GLhandleARB& h : m_hCorner)
        sqprog::DeleteProgram(h);
    return 0;
}
