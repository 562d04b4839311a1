// Program generator: builds an object's pre-deformation program, one query
// program per target group (from encodevs.glsl / encodeps.glsl) and the
// render program (from rendervs.glsl), walking the chosen outputs in the same
// order and with the same group breaks as the manager's output layout.
#include "programs/AttributeNames.h"
#include "programs/DeformLines.h"
#include "programs/DeformParameters.h"
#include "programs/Placeholder.h"
#include "programs/PreDeformSource.h"
#include "programs/ProgramBuild.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char* const kVtMapSize[] = {"g_iVtMapSize"};
const int kSamplerBudget = 4;

// One output kind of the walk: its sampler weight, its group fetch flag
// (index into the five flags: normal, tangent frame, curvature, tensor2,
// tensor3; -1 none) and, for derived kinds, the PSDEFORM members it reports
// with the channel letters of each.
struct KIND
{
    int iKind;
    int iWeight;
    int iFetch;
    const char* szMembers[2];
    const char* szLetters[2];
};

const KIND kWalk[] = {
    {OUT_DEPTH, 0, -1, {nullptr, nullptr}, {nullptr, nullptr}},
    {OUT_ATTR_RG, 0, -1, {nullptr, nullptr}, {"rg", nullptr}},
    {OUT_TANGENTS, 2, 1, {"vTT", "vTB"}, {"rgb", "rgb"}},
    {OUT_ATTR_RGBA, 0, -1, {nullptr, nullptr}, {"rgba", nullptr}},
    {OUT_NORMAL, 1, 0, {"vTN", nullptr}, {"rgb", nullptr}},
    {OUT_CURVATURE, 2, 2, {"vP1K1", "vP2K2"}, {"rgba", "rgba"}},
    {OUT_TENSOR2, 1, 3, {"vTensor2", nullptr}, {"rgb", nullptr}},
    {OUT_TENSOR3, 1, 4, {"vTensor3", nullptr}, {"rgba", nullptr}},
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
    const char* szMembers[2] = {K.szMembers[0], K.szMembers[1]};
    bool bPresent = true;
    if (K.iKind == OUT_ATTR_RG || K.iKind == OUT_ATTR_RGBA)
    {
        int iAttribute = LIST_END;
        Obj.FindSlotAttribute(K.iKind == OUT_ATTR_RG ? 0 : 2, &iAttribute, 0);
        szMembers[0] = GeneratedMemberName(iAttribute);
        bPresent = szMembers[0] != nullptr;
    }
    else
    {
        for (const char* szMember : szMembers)
            if (szMember != nullptr && !DeclaresMember(Obj.m_pManager->m_szPSDeformDecl, szMember))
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
    char* sz = ReadShaderText(szFile, Obj.m_pManager->m_szShaderDir, &error);
    if (sz == nullptr)
        StoreBuildLog(&Obj.m_szBuildLog, error.c_str());
    return sz;
}

// The owned working texts of one run.
struct TEXTS
{
    char* szVS = nullptr;
    char* szFS = nullptr;
    char* szGroupVS = nullptr;
    char* szGroupFS = nullptr;
    ~TEXTS()
    {
        for (char* sz : {szVS, szFS, szGroupVS, szGroupFS})
            delete[] sz;
    }
};

char* Copy(const char* sz)
{
    const size_t iSize = std::strlen(sz) + 1;
    char* szNew = new (std::nothrow) char[iSize];
    if (szNew != nullptr)
        std::memcpy(szNew, sz, iSize);
    return szNew;
}

bool StartGroup(TEXTS& T)
{
    delete[] T.szGroupVS;
    delete[] T.szGroupFS;
    T.szGroupVS = Copy(T.szVS);
    T.szGroupFS = Copy(T.szFS);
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
        if (pList->iAttribute == ATTR_POSITION || GeneratedMemberName(pList->iAttribute) == nullptr)
            continue;
        const std::string builtin = GeneratedBuiltinName(pList->iAttribute);
        lines += std::string("  Out.") + GeneratedMemberName(pList->iAttribute) + " = " +
                 (pList->iAttribute == ATTR_NORMAL ? "vec4(" + builtin + ", 0.0)" : builtin) + ";\n";
    }
    return lines;
}

// Reads both encode templates and makes the substitutions shared by every
// group. The application's texts go in last, so a marker inside them is
// never taken for the template's.
bool PrepareEncodeTemplates(CIntObj& Obj, TEXTS& T, const char* szIndexBuiltin)
{
    const CIntManager& M = *Obj.m_pManager;
    T.szVS = ReadTemplate(Obj, "encodevs.glsl");
    T.szFS = T.szVS ? ReadTemplate(Obj, "encodeps.glsl") : nullptr;
    if (T.szFS == nullptr)
        return false;
    // A deformation counts as enabled only when its text is present.
    const bool bPS = Obj.m_bPSDeform && Obj.m_szPSDeform != nullptr;
    const bool bPost = Obj.m_bPostVSDeform && Obj.m_szPostVSDeform != nullptr;
    const std::string attributes = AttributeLines(M.m_pBindings);
    return ReplaceMarker(Obj, T.szVS, "[@2]", M.m_szPSDeformDecl) &&
           ReplaceMarker(Obj, T.szFS, "[@2]", M.m_szPSDeformDecl) &&
           ReplaceMarker(Obj, T.szFS, "[@6]", bPS ? "  DefOut = fPSDeform( DefOut );\n" : " ") &&
           ReplaceMarker(Obj, T.szVS, "[@12]", bPost ? "  Out = fPostVSDeform( Out );\n" : " ") &&
           ReplaceMarker(Obj, T.szVS, "[@15]", M.m_szVaryingWrite) &&
           ReplaceMarker(Obj, T.szVS, "[@4]", szIndexBuiltin) &&
           ReplaceMarker(Obj, T.szVS, "[@13]", attributes.c_str()) &&
           (bPS ? sqdeform::ReplaceWithLines(Obj, T.szFS, "[@3]", Obj.m_szPSDeform, sqdeform::kPixelDeformSource)
                : ReplaceMarker(Obj, T.szFS, "[@3]", " ")) &&
           (bPost ? sqdeform::ReplaceWithLines(Obj, T.szVS, "[@14]", Obj.m_szPostVSDeform, sqdeform::kPostDeformSource)
                  : ReplaceMarker(Obj, T.szVS, "[@14]", " "));
}

// The walk over the chosen outputs: emits each group's output lines and
// flushes a group wherever the manager's layout breaks one.
bool BuildGroupPrograms(CIntObj& Obj, TEXTS& T)
{
    const CIntManager& M = *Obj.m_pManager;
    const int N = M.m_iMaxColorAttachments;
    const char* const szNoRoom = "group programs: the colour attachments cannot hold the chosen outputs";
    if (N < 1 || N > 16)
    {
        StoreBuildLog(&Obj.m_szBuildLog, szNoRoom);
        return false;
    }
    if (!StartGroup(T))
        return false;
    std::string lines;
    int t = 0, c = 0, g = 0, b = 1;
    bool bFetch[5] = {};
    for (const KIND& K : kWalk)
    {
        if (!M.m_bOutputs[K.iKind])
            continue;
        bool bKindFetch = false;
        const std::vector<std::string> rhs = RightHandSides(Obj, K, &bKindFetch);
        const int n = static_cast<int>(rhs.size());
        if ((N - t) * 4 - c < n || (K.iWeight > 0 && b + K.iWeight > kSamplerBudget))
        {
            if (!Obj.FlushTargetGroup(g, t, c, &T.szGroupVS, &T.szGroupFS, lines.c_str(), bFetch, false) ||
                !StartGroup(T))
                return false;
            lines.clear();
            t = 0, c = 0, g = g + 1, b = 1;
            for (bool& bFlag : bFetch)
                bFlag = false;
            if (g >= 16)
            {
                StoreBuildLog(&Obj.m_szBuildLog, szNoRoom);
                return false;
            }
        }
        b += K.iWeight;
        if (K.iFetch >= 0)
            bFetch[K.iFetch] = bFetch[K.iFetch] || bKindFetch;
        for (int i = 0; i < n; ++i)
        {
            if (i > 0)
                ++c;
            if (c == 4)
                c = 0, ++t;
            if (t >= N) // a kind larger than one whole group
            {
                StoreBuildLog(&Obj.m_szBuildLog, szNoRoom);
                return false;
            }
            lines += FragDataLine(t, c, rhs[static_cast<size_t>(i)]);
        }
        ++c;
    }
    return Obj.FlushTargetGroup(g, t, c, &T.szGroupVS, &T.szGroupFS, lines.c_str(), bFetch, true);
}

bool BuildRenderProgram(CIntObj& Obj, const char* szIndexBuiltin)
{
    char* szRender = ReadTemplate(Obj, "rendervs.glsl");
    bool bOk = szRender != nullptr && ReplaceMarker(Obj, szRender, "[@1]", szIndexBuiltin) &&
               CompileAndLink(&Obj.m_hRender, szRender, nullptr, kVtMapSize, &Obj.m_iRenderVtMapSize, 1,
                              "render program", &Obj.m_szBuildLog);
    delete[] szRender;
    return bOk;
}

// The fast path's program, when the driver can store images from the vertex
// stage: the store variant of the pre-deformation program. When it does not
// build its slot stays 0 (the encode pass then draws points) and no build log
// is kept.
void DeleteStoreProgram(CIntObj& Obj)
{
    if (Obj.m_hPreDeformStore != 0)
        glDeleteObjectARB(Obj.m_hPreDeformStore);
    Obj.m_hPreDeformStore = 0;
}

void BuildPreDeformStore(CIntObj& Obj)
{
    DeleteStoreProgram(Obj);
    GLint iVertexImages = 0;
    if (GLEW_ARB_shader_image_load_store)
        glGetIntegerv(GL_MAX_VERTEX_IMAGE_UNIFORMS, &iVertexImages);
    if (iVertexImages < 1 || Obj.m_szPreVSDeformStore == nullptr)
        return;
    const char* const szUniforms[] = {"g_iVtMapSize", "g_imgPositions"};
    int iLocations[2] = {-1, -1};
    if (CompileAndLink(&Obj.m_hPreDeformStore, Obj.m_szPreVSDeformStore, nullptr, szUniforms, iLocations, 2,
                       "pre-deformation store program", nullptr) &&
        iLocations[1] >= 0)
    {
        Obj.m_iPreDeformStoreVtMapSize = iLocations[0];
        Obj.m_iPreDeformStoreImage = iLocations[1];
        return;
    }
    DeleteStoreProgram(Obj);
}

int Generate(CIntObj& Obj)
{
    const CIntManager& M = *Obj.m_pManager;
    int iIndex = LIST_END;
    if (!Obj.FindSlotAttribute(1, &iIndex, 0))
        return -2;
    const char* szIndexBuiltin = GeneratedBuiltinName(iIndex);
    if (szIndexBuiltin == nullptr || M.m_szPSDeformDecl == nullptr || M.m_szVSDeformDecl == nullptr ||
        M.m_szDefOutAssign == nullptr || M.m_szVaryingWrite == nullptr)
        return -1;

    if (Obj.m_szPreVSDeform != nullptr)
    {
        glUseProgramObjectARB(0);
        if (Obj.m_hPreDeform != 0)
            glDeleteObjectARB(Obj.m_hPreDeform);
        Obj.m_hPreDeform = 0;
        if (!CompileAndLink(&Obj.m_hPreDeform, Obj.m_szPreVSDeform, g_szPreDeformFragment, kVtMapSize,
                            &Obj.m_iPreDeformVtMapSize, 1, "pre-deformation program", &Obj.m_szBuildLog))
            return -1;
        BuildPreDeformStore(Obj);
    }

    TEXTS T;
    if (!PrepareEncodeTemplates(Obj, T, szIndexBuiltin))
        return -1;
    glUseProgramObjectARB(0);
    for (GLhandleARB& h : Obj.m_hGroups)
    {
        if (h != 0)
            glDeleteObjectARB(h);
        h = 0;
    }
    if (!BuildGroupPrograms(Obj, T))
        return -1;
    return BuildRenderProgram(Obj, szIndexBuiltin) ? 0 : -1;
}

} // namespace

int CIntObj::BuildPrograms()
{
    delete[] m_szBuildLog;
    m_szBuildLog = nullptr;
    if (m_pManager == nullptr)
        return -1;
    int iResult = -1;
    try
    {
        iResult = Generate(*this);
        if (iResult != 0)
            sqdeform::NameFailedFunction(*this);
        // Where the programs read the deformation parameters and textures.
        sqdeform::ResolvePrograms(*this);
    }
    catch (const std::bad_alloc&)
    {
        iResult = -1;
    }
    return iResult;
}
