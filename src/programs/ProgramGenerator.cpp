// Program generator: builds an object's pre-deformation program, one query
// program per target group (from encodevs.glsl / encodeps.glsl) and the
// render program (from rendervs.glsl), each group's output lines written
// where the layout plan puts its channels.
#include "programs/ProgramGenerator.h"
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "layout/LayoutPlan.h"
#include "maps/Staleness.h"
#include "programs/AttributeNames.h"
#include "programs/DeformLines.h"
#include "programs/DeformParameters.h"
#include "programs/HitStage.h"
#include "programs/Placeholder.h"
#include "programs/PreDeformSource.h"
#include "programs/ProgramBuild.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "util/ErrorText.h"
#include "util/TextCopy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char* const kVtMapSize[] = {"g_iVtMapSize"};

// One output kind: its group fetch flag (index into the five flags: normal,
// tangent frame, curvature, tensor2, tensor3; -1 none) and, for derived
// kinds, the PSDEFORM members it reports with the channel letters of each.
struct KIND
{
    int iKind;
    int iFetch;
    const char* szMembers[2];
    const char* szLetters[2];
};

const KIND kKinds[] = {
    {OUT_DEPTH, -1, {nullptr, nullptr}, {nullptr, nullptr}},
    {OUT_ATTR_RG, -1, {nullptr, nullptr}, {"rg", nullptr}},
    {OUT_TANGENTS, 1, {"vTT", "vTB"}, {"rgb", "rgb"}},
    {OUT_ATTR_RGBA, -1, {nullptr, nullptr}, {"rgba", nullptr}},
    {OUT_NORMAL, 0, {"vTN", nullptr}, {"rgb", nullptr}},
    {OUT_CURVATURE, 2, {"vP1K1", "vP2K2"}, {"rgba", "rgba"}},
    {OUT_TENSOR2, 3, {"vTensor2", nullptr}, {"rgb", nullptr}},
    {OUT_TENSOR3, 4, {"vTensor3", nullptr}, {"rgba", nullptr}},
    {OUT_HIT, -1, {nullptr, nullptr}, {nullptr, nullptr}},
};

// The right-hand sides of one kind's channels, in channel order. A reported
// attribute with no binding on its slot, or a derived member the manager's
// declaration lacks, reports zeros (" = 0.0;"). An attribute slot holding
// ATTR_POSITION reports the position (vPos). Sets *pbFetch when the kind's
// maps are read.
std::vector<std::string> RightHandSides(CIntObj& Obj, const KIND& K, bool* pbFetch)
{
    std::vector<std::string> rhs;
    *pbFetch = false;
    if (K.iKind == OUT_DEPTH)
        return {" = DefOut.vTPos.z / DefOut.vTPos.w;\n"};
    if (K.iKind == OUT_HIT)
        return sqhit::HitRightHandSides(Obj.m_iId);
    const char* szMembers[2] = {K.szMembers[0], K.szMembers[1]};
    bool bPresent = true;
    if (K.iKind == OUT_ATTR_RG || K.iKind == OUT_ATTR_RGBA)
    {
        int iAttribute = LIST_END;
        Obj.FindSlotAttribute(K.iKind == OUT_ATTR_RG ? 0 : 2, &iAttribute, 0);
        szMembers[0] = sqprog::GeneratedMemberName(iAttribute);
        bPresent = szMembers[0] != nullptr;
    }
    else
    {
        for (const char* szMember : szMembers)
            if (szMember != nullptr && !sqprog::DeclaresMember(Obj.m_pManager->m_szPSDeformDecl, szMember))
                bPresent = false;
        *pbFetch = bPresent;
    }
    for (int m = 0; m < 2 && K.szLetters[m] != nullptr; ++m)
        for (const char* p = K.szLetters[m]; *p != '\0'; ++p)
            rhs.push_back(bPresent ? std::string(" = DefOut.") + szMembers[m] + "." + *p + ";\n" : " = 0.0;\n");
    return rhs;
}

std::string FragDataLine(int t, int c, const std::string& rhs)
{
    return "  gl_FragData[" + std::to_string(t) + "]." + "rgba"[c] + rhs;
}

// Reads a template (see SetShaderDirectory for where from); on failure
// records the reason in the object's build log.
char* ReadTemplate(CIntObj& Obj, const char* szFile)
{
    std::string error;
    char* sz = sqprog::ReadShaderText(szFile, Obj.m_pManager->m_szShaderDir, &error);
    if (sz == nullptr)
        sqprog::StoreBuildLog(&Obj.m_szBuildLog, error.c_str());
    return sz;
}

// The owned working texts of one run (and, when the plan reports OUT_HIT,
// their variant for its group with the hit search).
struct TEXTS
{
    char* szVS = nullptr;
    char* szFS = nullptr;
    char* szHitVS = nullptr;
    char* szHitFS = nullptr;
    char* szGroupVS = nullptr;
    char* szGroupFS = nullptr;
    ~TEXTS()
    {
        for (char* sz : {szVS, szFS, szHitVS, szHitFS, szGroupVS, szGroupFS})
            delete[] sz;
    }
};

bool StartGroup(TEXTS& T, bool bHit)
{
    delete[] T.szGroupVS;
    delete[] T.szGroupFS;
    T.szGroupVS = sqtext::NewTextCopy(bHit ? T.szHitVS : T.szVS);
    T.szGroupFS = sqtext::NewTextCopy(bHit ? T.szHitFS : T.szFS);
    return T.szGroupVS != nullptr && T.szGroupFS != nullptr;
}

// The per-attribute lines of the vertex stage: one "Out.<member> = <built-in>;"
// per binding; the position is the template's own (fetched from the position
// map), and the vec3 gl_Normal is widened to the vec4 member with w = 0.
std::string AttributeLines(const INPUTBINDING* pList)
{
    std::string lines;
    for (; pList->iAttribute != LIST_END; ++pList)
    {
        if (pList->iAttribute == ATTR_POSITION || sqprog::GeneratedMemberName(pList->iAttribute) == nullptr)
            continue;
        const std::string builtin = sqprog::GeneratedBuiltinName(pList->iAttribute);
        lines += std::string("  Out.") + sqprog::GeneratedMemberName(pList->iAttribute) + " = " +
                 (pList->iAttribute == ATTR_NORMAL ? "vec4(" + builtin + ", 0.0)" : builtin) + ";\n";
    }
    return lines;
}

// The single-pass group programs' own lines in main, after the bound
// attributes: the callback's vertex through the pre-deformation, in place of
// the position fetched from the map (which the compiler then drops). w = 1,
// as the map's position is read.
std::string SinglePassLines(const CIntManager& M)
{
    return std::string("  {\n    VSDEFORM In;\n") + M.m_szDeformInput +
           "    Out.vPos = vec4(fPreVSDeform( In ).vPos.xyz, 1.0);\n  }\n";
}

// The pre-deformation the single-pass programs apply: the object's, or the
// identity for an object without one (its query callback then draws the
// positions given to SetVertices, which the map holds).
const char* SinglePassDeform(const CIntObj& Obj)
{
    return Obj.m_szPreVSDeformText != nullptr ? Obj.m_szPreVSDeformText : g_szIdentityPreVSDeform;
}

// The single-pass vertex text's file scope: the VSDEFORM declaration and
// the application's pre-deformation (marker "[@17]", replaced last) in front
// of the post-deformation's marker.
bool PrepareSinglePass(CIntObj& Obj, char*& szVS)
{
    const std::string scope = std::string(Obj.m_pManager->m_szVSDeformDecl) + "\n[@17]\n[@14]";
    return sqprog::ReplaceMarker(Obj, szVS, "[@14]", scope.c_str());
}

// The hit group's texts at the hit search's GLSL version, in place of the
// one both templates open with.
bool RaiseVersion(CIntObj& Obj, char*& szVS, char*& szFS)
{
    const size_t n = std::strlen(sqhit::kTemplateVersion);
    if (std::strncmp(szVS, sqhit::kTemplateVersion, n) != 0 || std::strncmp(szFS, sqhit::kTemplateVersion, n) != 0)
    {
        sqprog::StoreBuildLog(&Obj.m_szBuildLog, "hit search: the query templates do not open with \"#version 120\"");
        return false;
    }
    return sqprog::ReplaceMarker(Obj, szVS, sqhit::kTemplateVersion, sqhit::kHitVersion) &&
           sqprog::ReplaceMarker(Obj, szFS, sqhit::kTemplateVersion, sqhit::kHitVersion);
}

// Reads both encode templates into T.szVS, T.szFS (with pHit, the texts of
// OUT_HIT's group, into T.szHitVS, T.szHitFS) and makes the substitutions
// shared by every group. The application's texts go in last, so a marker
// inside them is never taken for the template's. bSinglePass: the
// single-pass variant.
bool PrepareEncodeTemplates(CIntObj& Obj, TEXTS& T, const char* szIndexBuiltin, bool bSinglePass,
                            const sqhit::HITTEXTS* pHit = nullptr)
{
    const CIntManager& M = *Obj.m_pManager;
    char*& szVS = pHit != nullptr ? T.szHitVS : T.szVS;
    char*& szFS = pHit != nullptr ? T.szHitFS : T.szFS;
    const char* szVSDecl = pHit != nullptr ? pHit->VSDecl.c_str() : M.m_szPSDeformDecl;
    const char* szFSDecl = pHit != nullptr ? pHit->FSDecl.c_str() : M.m_szPSDeformDecl;
    const char* szVaryingWrite = pHit != nullptr ? pHit->VaryingWrite.c_str() : M.m_szVaryingWrite;
    szVS = ReadTemplate(Obj, "encodevs.glsl");
    szFS = szVS ? ReadTemplate(Obj, "encodeps.glsl") : nullptr;
    if (szFS == nullptr || (pHit != nullptr && !RaiseVersion(Obj, szVS, szFS)))
        return false;
    // A deformation counts as enabled only when its text is present.
    const bool bPS = Obj.m_bPSDeform && Obj.m_szPSDeform != nullptr;
    const bool bPost = Obj.m_bPostVSDeform && Obj.m_szPostVSDeform != nullptr;
    const std::string attributes = AttributeLines(M.m_pBindings) + (bSinglePass ? SinglePassLines(M) : std::string());
    if (bSinglePass && (std::strstr(szVS, "[@13]") == nullptr || !PrepareSinglePass(Obj, szVS)))
        return false;
    return sqprog::ReplaceMarker(Obj, szVS, "[@18]", sqprog::TexelAddressingText()) &&
           sqprog::ReplaceMarker(Obj, szVS, "[@2]", szVSDecl) && sqprog::ReplaceMarker(Obj, szFS, "[@2]", szFSDecl) &&
           sqprog::ReplaceMarker(Obj, szFS, "[@6]", bPS ? "  DefOut = fPSDeform( DefOut );\n" : " ") &&
           sqprog::ReplaceMarker(Obj, szVS, "[@12]", bPost ? "  Out = fPostVSDeform( Out );\n" : " ") &&
           sqprog::ReplaceMarker(Obj, szVS, "[@15]", szVaryingWrite) &&
           sqprog::ReplaceMarker(Obj, szVS, "[@4]", szIndexBuiltin) &&
           sqprog::ReplaceMarker(Obj, szVS, "[@13]", attributes.c_str()) &&
           (bPS ? sqdeform::ReplaceWithLines(Obj, szFS, "[@3]", Obj.m_szPSDeform, sqdeform::kPixelDeformSource)
                : sqprog::ReplaceMarker(Obj, szFS, "[@3]", " ")) &&
           (bPost ? sqdeform::ReplaceWithLines(Obj, szVS, "[@14]", Obj.m_szPostVSDeform, sqdeform::kPostDeformSource)
                  : sqprog::ReplaceMarker(Obj, szVS, "[@14]", " ")) &&
           (!bSinglePass ||
            sqdeform::ReplaceWithLines(Obj, szVS, "[@17]", SinglePassDeform(Obj), sqdeform::kPreDeformSource));
}

// The templates of every group, and, when the plan reports OUT_HIT or
// bCorner asks for the corner mix, their variant with the hit search: the
// hit code (hitcode.glsl) in both stages, the triangle search (hitps.glsl)
// and, with bCorner, the corner mix (cornermix.glsl) in the fragment stage.
bool PrepareTemplates(CIntObj& Obj, TEXTS& T, const sqlayout::LAYOUTPLAN& plan, const char* szIndexBuiltin,
                      bool bSinglePass, bool bCorner = false)
{
    const CIntManager& M = *Obj.m_pManager;
    if (!PrepareEncodeTemplates(Obj, T, szIndexBuiltin, bSinglePass))
        return false;
    if (!plan.bOutputs[OUT_HIT] && !bCorner)
        return true;
    char* szCode = ReadTemplate(Obj, "hitcode.glsl");
    char* szSearch = szCode != nullptr ? ReadTemplate(Obj, "hitps.glsl") : nullptr;
    char* szMix = szSearch != nullptr && bCorner ? ReadTemplate(Obj, "cornermix.glsl") : nullptr;
    const bool bRead = szSearch != nullptr && (!bCorner || szMix != nullptr);
    sqhit::HITTEXTS H;
    if (bRead)
    {
        H = sqhit::MakeHitTexts(M.m_szPSDeformDecl, M.m_szVaryingWrite, szIndexBuiltin, szCode, szSearch);
        if (bCorner)
            H.FSDecl += szMix;
    }
    delete[] szCode;
    delete[] szSearch;
    delete[] szMix;
    return bRead && PrepareEncodeTemplates(Obj, T, szIndexBuiltin, bSinglePass, &H);
}

// Each group of the plan: its output lines (every channel at the target and
// channel the plan gives it, targets counted from the group's first), then
// the group completed and built. A group of more targets than the driver's
// colour attachments cannot be drawn. bCorner: the corner-mix programs,
// built only for the groups that read derived maps (the others keep no
// program).
bool BuildGroupPrograms(CIntObj& Obj, TEXTS& T, const sqlayout::LAYOUTPLAN& plan, sqprog::CProgram* pPrograms,
                        int* piVtMapSize, bool bDump, bool bCorner = false)
{
    const int N = Obj.m_pManager->m_iMaxColorAttachments;
    for (int g = 0; g < plan.iNumGroups; ++g)
    {
        const TARGETGROUP& G = plan.Groups[g];
        if (G.iNumTargets > N)
        {
            sqprog::StoreBuildLog(&Obj.m_szBuildLog,
                                  "group programs: the colour attachments cannot hold the chosen outputs");
            return false;
        }
        const bool bHit = sqlayout::KindInGroup(plan, OUT_HIT, g);
        const int iFirst = sqlayout::GroupFirstTarget(plan, g);
        std::string lines;
        bool bFetch[5] = {};
        for (const KIND& K : kKinds)
        {
            if (!sqlayout::KindInGroup(plan, K.iKind, g))
                continue;
            bool bKindFetch = false;
            const std::vector<std::string> rhs = RightHandSides(Obj, K, &bKindFetch);
            if (K.iFetch >= 0)
                bFetch[K.iFetch] = bFetch[K.iFetch] || bKindFetch;
            const OUTPUTLAYOUT& L = plan.Layout[K.iKind];
            for (size_t i = 0; i < rhs.size() && static_cast<int>(i) < L.iNumChannels; ++i)
                lines += FragDataLine(L.iTarget[i] - iFirst, L.iChannel[i], rhs[i]);
        }
        const bool bMix = bCorner && std::find(bFetch, bFetch + 5, true) != bFetch + 5;
        if (bCorner && !bMix)
            continue;
        if (bHit && !bMix)
            lines = sqhit::kHitFaceLine + lines;
        if (!StartGroup(T, bHit || bMix) ||
            !sqprog::FlushGroup(Obj, g, G.iNumTargets - 1, 4 - G.iFreeChannels, &T.szGroupVS, &T.szGroupFS,
                                lines.c_str(), bFetch, !bDump || g + 1 == plan.iNumGroups, pPrograms[g], piVtMapSize[g],
                                bHit || bMix, bMix))
            return false;
    }
    return true;
}

bool BuildRenderProgram(CIntObj& Obj, const char* szIndexBuiltin, sqprog::PROGRAMSET& set)
{
    char* szRender = ReadTemplate(Obj, "rendervs.glsl");
    bool bOk =
        szRender != nullptr && sqprog::ReplaceMarker(Obj, szRender, "[@18]", sqprog::TexelAddressingText()) &&
        sqprog::ReplaceMarker(Obj, szRender, "[@1]", szIndexBuiltin) &&
        set.Render.Build(szRender, nullptr, kVtMapSize, &set.iRenderVtMapSize, 1, "render program", &Obj.m_szBuildLog);
    delete[] szRender;
    return bOk;
}

// The fast path's program, when the driver can store images from the vertex
// stage: the store variant of the pre-deformation program. When it does not
// build the set holds none (the encode pass then draws points) and no build
// log is kept.
void BuildPreDeformStore(const CIntObj& Obj, sqprog::PROGRAMSET& set)
{
    if (!Obj.m_pManager->m_bVertexStores || set.PreVSDeformStoreSource == nullptr)
        return;
    const char* const szUniforms[] = {"g_iVtMapSize", "g_imgPositions"};
    int iLocations[2] = {-1, -1};
    if (set.PreDeformStore.Build(set.PreVSDeformStoreSource.get(), nullptr, szUniforms, iLocations, 2,
                                 "pre-deformation store program", nullptr) &&
        iLocations[1] >= 0)
    {
        set.iPreDeformStoreVtMapSize = iLocations[0];
        set.iPreDeformStoreImage = iLocations[1];
        return;
    }
    set.PreDeformStore = sqprog::CProgram();
}

// The template's clip vertex line: the eye-space position the caller's user
// clip planes cut. Only they read it.
const char* const kClipVertexLine = "    gl_ClipVertex = gl_ModelViewMatrix * Out.vPos;\n";

// A variant of the group programs: bSinglePass applies the pre-deformation
// to the callback's vertices, bNoClip leaves the clip vertex out (for
// queries while the caller has no clip plane enabled: a matrix product and
// an output less per vertex). Variants are an option: when one does not
// build, or the template writes no such clip vertex line, its programs stay
// empty (the query takes the full group programs, or the two-pass path) and
// the build log stays as the other programs left it.
void BuildVariant(CIntObj& Obj, const char* szIndexBuiltin, const sqlayout::LAYOUTPLAN& plan, bool bSinglePass,
                  bool bNoClip, sqprog::CProgram* pPrograms, int* piVtMapSize, bool bCorner = false)
{
    char* szLog = Obj.m_szBuildLog;
    Obj.m_szBuildLog = nullptr;
    TEXTS T;
    if (!PrepareTemplates(Obj, T, plan, szIndexBuiltin, bSinglePass, bCorner) ||
        (bNoClip &&
         (std::strstr(T.szVS, kClipVertexLine) == nullptr || !sqprog::ReplaceMarker(Obj, T.szVS, kClipVertexLine, "") ||
          (T.szHitVS != nullptr && !sqprog::ReplaceMarker(Obj, T.szHitVS, kClipVertexLine, "")))) ||
        !BuildGroupPrograms(Obj, T, plan, pPrograms, piVtMapSize, false, bCorner))
        for (int g = 0; g < 16; ++g)
            pPrograms[g] = sqprog::CProgram();
    delete[] Obj.m_szBuildLog;
    Obj.m_szBuildLog = szLog;
}

// True when the plan chooses a derived output, the driver runs the corner
// mix and no post-deformation is enabled (one may read or move the derived
// members per vertex, which the corner mix does not see).
bool WantsCornerMix(const CIntObj& Obj, const sqlayout::LAYOUTPLAN& plan)
{
    const bool bDerived = plan.bOutputs[OUT_NORMAL] || plan.bOutputs[OUT_TANGENTS] || plan.bOutputs[OUT_CURVATURE] ||
                          plan.bOutputs[OUT_TENSOR2] || plan.bOutputs[OUT_TENSOR3];
    const bool bPost = Obj.m_bPostVSDeform && Obj.m_szPostVSDeform != nullptr;
    return bDerived && !bPost && sqhit::DriverRunsCornerMix();
}

// Every variant the object and the outputs call for: the group programs
// without the clip vertex always, the corner-mix programs when
// WantsCornerMix, both single-pass variants when the object asks for them
// and no derived output is chosen.
void BuildVariants(CIntObj& Obj, const char* szIndexBuiltin, const sqlayout::LAYOUTPLAN& plan, sqprog::PROGRAMSET& set)
{
    BuildVariant(Obj, szIndexBuiltin, plan, false, true, set.NoClip, set.iNoClipVtMapSize);
    if (WantsCornerMix(Obj, plan))
        BuildVariant(Obj, szIndexBuiltin, plan, false, true, set.Corner, set.iCornerVtMapSize, true);
    if (!Obj.m_bSinglePassDeform || !sqmaps::SinglePassOutputs(*Obj.m_pManager))
        return;
    BuildVariant(Obj, szIndexBuiltin, plan, true, false, set.SinglePass, set.iSinglePassVtMapSize);
    if (set.SinglePass[0].Get() != 0)
        BuildVariant(Obj, szIndexBuiltin, plan, true, true, set.SinglePassNoClip, set.iSinglePassNoClipVtMapSize);
}

int BuildSet(CIntObj& Obj, const sqlayout::LAYOUTPLAN& plan, sqprog::PROGRAMSET& set)
{
    const CIntManager& M = *Obj.m_pManager;
    int iIndex = LIST_END;
    if (!Obj.FindSlotAttribute(1, &iIndex, 0))
        return -2;
    const char* szIndexBuiltin = sqprog::GeneratedBuiltinName(iIndex);
    if (szIndexBuiltin == nullptr || M.m_szPSDeformDecl == nullptr || M.m_szVSDeformDecl == nullptr ||
        M.m_szDefOutAssign == nullptr || M.m_szVaryingWrite == nullptr)
        return -1;

    // The pre-deformation sources are composed for the bindings in force
    // now, whenever the text was set.
    if (Obj.m_szPreVSDeformText != nullptr)
    {
        char* szSource = nullptr;
        char* szStore = nullptr;
        const bool bComposed = sqdeform::ComposePreDeformSources(Obj, Obj.m_szPreVSDeformText, &szSource, &szStore);
        set.PreVSDeformSource.reset(szSource);
        set.PreVSDeformStoreSource.reset(szStore);
        if (!bComposed)
            return -1;
        if (!set.PreDeform.Build(szSource, sqdeform::g_szPreDeformFragment, kVtMapSize, &set.iPreDeformVtMapSize, 1,
                                 "pre-deformation program", &Obj.m_szBuildLog))
            return -1;
        BuildPreDeformStore(Obj, set);
    }

    TEXTS T;
    if (!PrepareTemplates(Obj, T, plan, szIndexBuiltin, false) ||
        !BuildGroupPrograms(Obj, T, plan, set.Groups, set.iGroupVtMapSize, true) ||
        !BuildRenderProgram(Obj, szIndexBuiltin, set))
        return -1;
    BuildVariants(Obj, szIndexBuiltin, plan, set);
    return 0;
}

} // namespace

int sqprog::GenerateProgramSet(CIntObj& Obj, const sqlayout::LAYOUTPLAN& plan, PROGRAMSET& set)
{
    // The builds make each new program current to set its samplers.
    sqgl::CStateBlock backup(sqgl::kProgramBackup);
    delete[] Obj.m_szBuildLog;
    Obj.m_szBuildLog = nullptr;
    const int iResult = BuildSet(Obj, plan, set);
    if (iResult != 0)
        sqdeform::NameFailedFunction(Obj);
    return iResult;
}

int sqprog::GenerateProgramSets(CIntManager& man, const sqlayout::LAYOUTPLAN& plan, std::vector<PROGRAMSET>& sets,
                                CIntObj** ppFailed)
{
    try
    {
        sets.clear();
        sets.resize(man.m_Objects.size());
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    if (man.m_pBindings == nullptr)
        return 0;
    size_t i = 0;
    for (CIntObj* pObj : man.m_Objects)
        if (const int iResult = GenerateProgramSet(*pObj, plan, sets[i++]))
        {
            if (ppFailed != nullptr)
                *ppFailed = pObj;
            return iResult;
        }
    return 0;
}

void sqprog::PublishProgramSets(std::vector<PROGRAMSET>& sets, CIntManager& man)
{
    size_t i = 0;
    for (CIntObj* pObj : man.m_Objects)
        if (i < sets.size())
            PublishProgramSet(sets[i++], *pObj);
}
// An object holds one program slot, with its location, per target group.
static_assert(sizeof(CIntObj::m_hGroups) / sizeof(GLhandleARB) == sqlayout::kMaxGroups, "one slot per group");
static_assert(sizeof(CIntObj::m_iGroupVtMapSize) / sizeof(int) == sqlayout::kMaxGroups, "one location per group");

void sqprog::PublishProgramSet(PROGRAMSET& set, CIntObj& Obj)
{
    sqdeform::ForgetPrograms(Obj);
    delete[] Obj.m_szPreVSDeform;
    Obj.m_szPreVSDeform = set.PreVSDeformSource.release();
    delete[] Obj.m_szPreVSDeformStore;
    Obj.m_szPreVSDeformStore = set.PreVSDeformStoreSource.release();
    set.PreDeform.Publish(Obj.m_hPreDeform);
    Obj.m_iPreDeformVtMapSize = set.iPreDeformVtMapSize;
    set.PreDeformStore.Publish(Obj.m_hPreDeformStore);
    Obj.m_iPreDeformStoreVtMapSize = set.iPreDeformStoreVtMapSize;
    Obj.m_iPreDeformStoreImage = set.iPreDeformStoreImage;
    for (int g = 0; g < sqlayout::kMaxGroups; ++g)
    {
        set.Groups[g].Publish(Obj.m_hGroups[g]);
        Obj.m_iGroupVtMapSize[g] = set.iGroupVtMapSize[g];
        set.SinglePass[g].Publish(Obj.m_hSinglePass[g]);
        Obj.m_iSinglePassVtMapSize[g] = set.iSinglePassVtMapSize[g];
        set.NoClip[g].Publish(Obj.m_hGroupsNoClip[g]);
        Obj.m_iGroupNoClipVtMapSize[g] = set.iNoClipVtMapSize[g];
        set.SinglePassNoClip[g].Publish(Obj.m_hSinglePassNoClip[g]);
        Obj.m_iSinglePassNoClipVtMapSize[g] = set.iSinglePassNoClipVtMapSize[g];
        set.Corner[g].Publish(Obj.m_hCorner[g]);
        Obj.m_iCornerVtMapSize[g] = set.iCornerVtMapSize[g];
    }
    set.Render.Publish(Obj.m_hRender);
    Obj.m_iRenderVtMapSize = set.iRenderVtMapSize;
    // Where the new programs read the deformation parameters and textures.
    sqdeform::ResolvePrograms(Obj);
    sqmaps::MarkStale(Obj);
}

int CIntObj::BuildPrograms()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("BuildPrograms");
    if (m_pManager == nullptr)
        return -1; // an object of no manager has nowhere to say why
    int iResult = -1;
    try
    {
        sqprog::PROGRAMSET set;
        iResult = sqprog::GenerateProgramSet(*this, sqlayout::CurrentPlan(*m_pManager), set);
        if (iResult == 0)
            sqprog::PublishProgramSet(set, *this);
    }
    catch (const std::bad_alloc&)
    {
        iResult = -1;
    }
    return iResult != 0 ? sqerr::FailObjectBuild(*this, iResult, iResult, "BuildPrograms") : 0;
}
