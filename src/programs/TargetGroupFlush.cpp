// Render-target group flush: pads a finished target group's last target,
// fills the group's fragment text with its output lines and its vertex text
// with the attribute-map fetches its outputs need, dumps a group closed at a
// break to "enc_out.fx" when asked to, and builds the group's program.
#include "gl/GLState.h"
#include "io/AtomicFile.h"
#include "programs/AttributeNames.h"
#include "programs/HitStage.h"
#include "programs/Placeholder.h"
#include "programs/ProgramBuild.h"
#include "programs/ProgramGenerator.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char* const kVtMapSize[] = {"g_iVtMapSize"};
const char* const kDumpFile = "enc_out.fx";
const char* const kSeparator = "\n\n//------------------------\n\n";

enum
{
    FETCH_NORMAL,
    FETCH_TANGENTS,
    FETCH_CURVATURE,
    FETCH_TENSOR2,
    FETCH_TENSOR3
};

// The vertex stage's fetches from the attribute maps (s1 normals, s3 tangents
// with the handedness in w, s4/s5 principal directions with curvature, s6 and
// s7 the tensors) at the vertex's texel vVtUV. Every derived member the
// manager declared but this group does not fetch is set to zero, so that
// every member the varying writes copy has a value.
std::string FetchCode(const bool* pbFetch, const char* szDecl)
{
    auto Declared = [szDecl](const char* szMember) { return sqprog::DeclaresMember(szDecl, szMember); };
    std::string code;
    if (pbFetch[FETCH_NORMAL] || pbFetch[FETCH_TANGENTS])
        code += "  vec3 vN = texture2D( s1, vVtUV ).xyz;\n  Out.vTN = vN;\n\n";
    else if (Declared("vTN"))
        code += "  Out.vTN = vec3(0.0);\n\n";
    if (pbFetch[FETCH_TANGENTS])
        code += "  vec4 vT = texture2D( s3, vVtUV );\n  vec3 vB = cross( vT.xyz, vN ) * vT.w;\n"
                "  Out.vTT = vT.xyz;\n  Out.vTB = vB;\n\n";
    else if (Declared("vTT"))
        code += "  Out.vTT = vec3(0.0);\n  Out.vTB = vec3(0.0);\n\n";
    if (pbFetch[FETCH_CURVATURE])
        code += "  vec4 vP1K1 = texture2D( s4, vVtUV );\n  vec4 vP2K2 = texture2D( s5, vVtUV );\n"
                "  Out.vP1K1  = vP1K1;\n  Out.vP2K2  = vP2K2;\n";
    else if (Declared("vP1K1"))
        code += "  Out.vP1K1 = vec4(0.0);\n  Out.vP2K2 = vec4(0.0);\n";
    if (pbFetch[FETCH_TENSOR2])
        code += "  Out.vTensor2 = texture2D( s6, vVtUV ).xyz;\n";
    else if (Declared("vTensor2"))
        code += "  Out.vTensor2 = vec3(0.0);\n";
    if (pbFetch[FETCH_TENSOR3])
        code += "  Out.vTensor3 = texture2D( s7, vVtUV );\n";
    else if (Declared("vTensor3"))
        code += "  Out.vTensor3 = vec4(0.0);\n";
    return code;
}

// The corner-mix counterpart of FetchCode, in the fragment stage after the
// "DefOut." lines: the hit search's face and weights, then each derived
// member the group fetches mixed from the triangle's corners, overwriting
// the (zero) varying the vertex stage no longer fills. Same members, same
// per-corner values as FetchCode's.
std::string CornerCode(const bool* pbFetch)
{
    std::string code = std::string(sqhit::kHitFaceLine) + "  CORNERS vCorners = fCorners(vHitFace);\n";
    if (pbFetch[FETCH_NORMAL] || pbFetch[FETCH_TANGENTS])
        code += "  DefOut.vTN = fCornerMix(s1, vCorners).xyz;\n";
    if (pbFetch[FETCH_TANGENTS])
        code += "  DefOut.vTT = fCornerMix(s3, vCorners).xyz;\n  DefOut.vTB = fCornerBinormal(vCorners);\n";
    if (pbFetch[FETCH_CURVATURE])
        code += "  DefOut.vP1K1 = fCornerMix(s4, vCorners);\n  DefOut.vP2K2 = fCornerMix(s5, vCorners);\n";
    if (pbFetch[FETCH_TENSOR2])
        code += "  DefOut.vTensor2 = fCornerMix(s6, vCorners).xyz;\n";
    if (pbFetch[FETCH_TENSOR3])
        code += "  DefOut.vTensor3 = fCornerMix(s7, vCorners);\n";
    return code;
}

// When the environment variable SURFQUERY_DUMP_DIR names a folder, writes
// the vertex text, the separator and the fragment text (no terminators) to
// "enc_out.fx" there in one atomic write, so that the dump is never seen half
// written. The dump is a diagnostic: one that cannot be written is left out
// and never fails the build.
void WriteDump(const char* szVS, const char* szFS)
{
    const char* szFolder = std::getenv("SURFQUERY_DUMP_DIR");
    if (szFolder == nullptr || szFolder[0] == '\0')
        return;
    const std::string dump = std::string(szFolder) + "/" + kDumpFile;
    const sqio::BYTERUN Runs[] = {
        {szVS, std::strlen(szVS)}, {kSeparator, std::strlen(kSeparator)}, {szFS, std::strlen(szFS)}};
    sqio::WriteFileAtomically(dump.c_str(), Runs, 3);
}
} // namespace

bool sqprog::FlushGroup(CIntObj& Obj, int g, int t, int c, char** pszGroupVS, char** pszGroupFS, const char* szOutLines,
                        const bool* pbFetch, bool bLast, CProgram& program, int& iLocation, bool bHit, bool bCorner)
{
    if (g < 0 || g >= sqlayout::kMaxGroups || t < 0 || c < 0 || c > 4 || pszGroupVS == nullptr ||
        pszGroupFS == nullptr || *pszGroupVS == nullptr || *pszGroupFS == nullptr || szOutLines == nullptr ||
        pbFetch == nullptr)
        return false;
    std::string lines = szOutLines;
    for (int i = c; i < 4; ++i)
        lines += "  gl_FragData[" + std::to_string(t) + "]." + "rgba"[i] + " = 1.0;\n";
    const bool bNone[5] = {};
    const std::string fetch = FetchCode(bCorner ? bNone : pbFetch, Obj.m_pManager->m_szPSDeformDecl);
    const std::string load = Obj.m_pManager->m_szDefOutAssign + (bCorner ? CornerCode(pbFetch) : std::string());
    if (!sqprog::ReplaceMarker(Obj, *pszGroupFS, "[@7]", lines.c_str()) ||
        !sqprog::ReplaceMarker(Obj, *pszGroupFS, "[@16]", load.c_str()) ||
        !sqprog::ReplaceMarker(Obj, *pszGroupVS, "[@5]", fetch.c_str()))
        return false;
    if (!bLast)
        WriteDump(*pszGroupVS, *pszGroupFS);
    const std::string name = "group program " + std::to_string(g);
    if (!program.Build(*pszGroupVS, *pszGroupFS, kVtMapSize, &iLocation, 1, name.c_str(), &Obj.m_szBuildLog))
        return false;
    sqprog::PointSamplersAtUnits(program.Get());
    if (bHit)
        sqhit::PointHitSamplers(program.Get());
    return true;
}

bool CIntObj::FlushTargetGroup(int g, int t, int c, char** pszGroupVS, char** pszGroupFS, const char* szOutLines,
                               const bool* pbFetch, bool bLast)
{
    if (g < 0 || g >= sqlayout::kMaxGroups)
        return false;
    sqgl::CStateBlock backup(sqgl::kProgramBackup);
    sqprog::CProgram program;
    int iLocation = -1;
    if (!sqprog::FlushGroup(*this, g, t, c, pszGroupVS, pszGroupFS, szOutLines, pbFetch, bLast, program, iLocation))
        return false;
    program.Publish(m_hGroups[g]);
    // The variant without the clip vertex was made from the old texts.
    sqprog::DeleteProgram(m_hGroupsNoClip[g]);
    sqprog::DeleteProgram(m_hSinglePassNoClip[g]);
    sqprog::DeleteProgram(m_hCorner[g]);
    m_iGroupVtMapSize[g] = iLocation;
    return true;
}
