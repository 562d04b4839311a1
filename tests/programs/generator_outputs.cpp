// Program generation over every choice of output kinds: each group of the
// manager's layout gets a linked, warning-free program whose gl_FragData lines
// put every channel where the layout says, within the sampler budget.
#include "shadergen_fixture.h"

#include <chrono>
#include <cstdio>
#include <sstream>

namespace
{
using sqtest::ShaderGenTest;

// Slot 0 reports texture set 1, slot 1 carries the index in colour 0, slot 2
// reports texture set 0; the normal is bound with no role.
const std::vector<INPUTBINDING> kBindings = {
    {ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {ATTR_TEXCOORD1, 0}, {ATTR_NORMAL, 3}};

// What channel i of kind k reports, as the output lines spell it.
std::string Expected(int k, int i)
{
    // Channel numbers become swizzle letters by index. The two six- and eight-channel kinds split
    // over two vectors: tangent channel 4 is past the first three, so it reads DefOut.vTB with 4 %
    // 3 = 1, giving "DefOut.vTB.g".
    const char* const szRGBA = "rgba";
    switch (k)
    {
    case OUT_DEPTH:
        return "DefOut.vTPos.z / DefOut.vTPos.w";
    // The texture set follows kBindings, not the slot number: slot 0 is bound to set 1 and slot 2
    // to set 0. Changing those bindings means changing this case and OUT_ATTR_RGBA with them.
    case OUT_ATTR_RG:
        return std::string("DefOut.vTex1.") + szRGBA[i];
    case OUT_TANGENTS:
        return std::string(i < 3 ? "DefOut.vTT." : "DefOut.vTB.") + szRGBA[i % 3];
    case OUT_ATTR_RGBA:
        return std::string("DefOut.vTex0.") + szRGBA[i];
    case OUT_NORMAL:
        return std::string("DefOut.vTN.") + szRGBA[i];
    case OUT_CURVATURE:
        return std::string(i < 4 ? "DefOut.vP1K1." : "DefOut.vP2K2.") + szRGBA[i % 4];
    case OUT_TENSOR2:
        return std::string("DefOut.vTensor2.") + szRGBA[i];
    case OUT_TENSOR3:
        return std::string("DefOut.vTensor3.") + szRGBA[i];
    }
    return "?";
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Counts what the linker kept: a sampler that is declared but never read is not an active uniform
// and costs nothing here.
int ActiveSamplers(GLhandleARB hProgram)
{
    GLint iCount = 0;
    glGetObjectParameterivARB(hProgram, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &iCount);
    int n = 0;
    for (GLint i = 0; i < iCount; ++i)
    {
        // The call has to be given a name buffer, but only the type is used, so a name cut at 63
        // characters does no harm.
        char szName[64];
        GLint iSize = 0;
        GLenum eType = 0;
        glGetActiveUniformARB(hProgram, static_cast<GLuint>(i), sizeof(szName), nullptr, &iSize, &eType, szName);
        n += eType == GL_SAMPLER_2D;
    }
    return n;
}

// Every check of one built configuration; returns the failures as text.
std::string CheckBuild(const CIntManager& M, const CIntObj& O)
{
    // Failures are collected instead of asserted, so one run lists everything wrong with a
    // configuration. An empty result means it passed.
    std::ostringstream errors;
    // Programs must fill the slots from 0 without gaps: with 3 groups, slots 0 to 2 are set and 3
    // to 15 are zero.
    for (int g = 0; g < 16; ++g)
        if ((O.m_hGroups[g] != 0) != (g < M.m_iNumGroups))
            errors << "slot " << g << (O.m_hGroups[g] ? " filled" : " empty") << "; ";
    if (O.m_hRender == 0)
        errors << "no render program; ";
    std::vector<std::string> fragment(16);
    int iFirst = 0;
    std::vector<int> first(16);
    for (int g = 0; g < M.m_iNumGroups; ++g)
    {
        // Layout targets are numbered across all groups, gl_FragData within one program, so each
        // group's starting target is kept. Groups of 2 and 1 targets start at 0 and 2. This is
        // done before the skip below, so a missing program does not shift the groups after it.
        first[g] = iFirst;
        iFirst += M.m_Groups[g].iNumTargets;
        if (O.m_hGroups[g] == 0)
            continue;
        fragment[g] = sqtest::StageSource(O.m_hGroups[g], GL_FRAGMENT_SHADER_ARB);
        const std::string vertex = sqtest::StageSource(O.m_hGroups[g], GL_VERTEX_SHADER_ARB);
        if (fragment[g].find("[@") != std::string::npos || vertex.find("[@") != std::string::npos)
            errors << "group " << g << " keeps a marker; ";
        const std::string diag = sqtest::Diagnostics(O.m_hGroups[g]);
        if (!diag.empty())
            errors << "group " << g << " log: " << diag << "; ";
        // Every target has its four channels written one by one, padding included: 2 targets need
        // 8 writes.
        if (CountOf(fragment[g], "gl_FragData[") != 4 * M.m_Groups[g].iNumTargets)
            errors << "group " << g << " does not write each channel of its targets once; ";
        if (ActiveSamplers(O.m_hGroups[g]) > 4)
            errors << "group " << g << " samples more than 4 maps; ";
    }
    // The corner-mix variants compile as cleanly, and only where a group reads derived maps.
    for (int g = 0; g < 16; ++g)
    {
        // Having no corner-mix variant is a valid state, so an empty slot is passed over and not
        // reported.
        if (O.m_hCorner[g] == 0)
            continue;
        const std::string diag = sqtest::Diagnostics(O.m_hCorner[g]);
        if (!diag.empty())
            errors << "corner-mix group " << g << " log: " << diag << "; ";
        if (sqtest::StageSource(O.m_hCorner[g], GL_FRAGMENT_SHADER_ARB).find("fCornerMix(") == std::string::npos)
            errors << "corner-mix group " << g << " mixes nothing; ";
    }
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        const OUTPUTLAYOUT& L = M.m_Layout[k];
        if (!L.bEnabled)
            continue;
        for (int i = 0; i < L.iNumChannels; ++i)
        {
            // The match is exact, including indent, spacing and line end, so a change in how the
            // generator formats its output lines must be repeated here. With target 3, a group
            // starting at 2, channel 1 and the first normal channel, the line is "
            // gl_FragData[1].g = DefOut.vTN.r;".
            const std::string line = "  gl_FragData[" + std::to_string(L.iTarget[i] - first[L.iGroup]) + "]." +
                                     "rgba"[L.iChannel[i]] + " = " + Expected(k, i) + ";\n";
            // Zero means the channel is missing or misplaced, two or more that it is written
            // again. A group without a program left its text empty, so its channels are reported
            // here too.
            if (CountOf(fragment[L.iGroup], line) != 1)
                errors << "kind " << k << " channel " << i << ": no line \"" << line << "\" in group " << L.iGroup
                       << "; ";
        }
    }
    if (M.m_bOutputs[OUT_DEPTH] == false && M.m_bOutputs[OUT_NORMAL])
    {
        // A group that reports the normal fetches it; no other group does.
        const int g = M.m_Layout[OUT_NORMAL].iGroup;
        if (sqtest::StageSource(O.m_hGroups[g], GL_VERTEX_SHADER_ARB).find("texture2D( s1, vVtUV )") ==
            std::string::npos)
            errors << "normal group does not fetch s1; ";
    }
    // Any log counts as a failure, even when every program linked.
    if (O.m_szBuildLog != nullptr)
        errors << "build log: " << O.m_szBuildLog;
    return errors.str();
}

// Bit k of the mask selects kind k, in ascending order: mask 5 gives kinds 0 and 2.
std::vector<int> KindsOf(int iMask)
{
    std::vector<int> kinds;
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        if (iMask & (1 << k))
            kinds.push_back(k);
    return kinds;
}

// Which of the three deformation functions a run installs. The name also becomes the suffix of the
// test's name, so it must be unique and alphanumeric.
struct VARIANT
{
    const char* szName;
    bool bPre, bPost, bPS;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in VARIANT's namespace;
// without it a parameter is printed as raw bytes.
void PrintTo(const VARIANT& V, std::ostream* pOut)
{
    *pOut << V.szName;
}

class AllOutputs : public ShaderGenTest, public ::testing::WithParamInterface<VARIANT>
{
};

TEST_P(AllOutputs, EveryGroupLinksCleanAndFollowsTheLayout)
{
    const VARIANT& V = GetParam();
    for (int iAttachments : {2, 4, 8})
    {
        for (int iMask = 0; iMask < 512; ++iMask)
        {
            SCOPED_TRACE("attachments " + std::to_string(iAttachments) + ", kinds mask " + std::to_string(iMask));
            Configure(KindsOf(iMask), iAttachments, kBindings);
            // A fatal assertion inside Configure leaves only Configure, so the test has to stop
            // itself before using what was not set up.
            if (HasFatalFailure())
                return;
            // The setters store the texts and rebuild; the last one's result
            // is the build under test.
            int iResult = m_pObj->SetPreVSDeform(V.bPre ? g_szIdentityPreVSDeform : nullptr);
            ASSERT_EQ(0, iResult);
            if (V.bPost)
            {
                ASSERT_EQ(0, m_pObj->SetPostVSDeform(g_szIdentityPostVSDeform));
            }
            if (V.bPS)
            {
                ASSERT_EQ(0, m_pObj->SetPSDeform(g_szIdentityPSDeform));
            }
            // Building again from nothing shows that the stored texts are enough by themselves,
            // and makes the checks below look at one complete build rather than at what the
            // setters left.
            m_pObj->ReleasePrograms();
            ASSERT_EQ(0, m_pObj->BuildPrograms()) << (m_pObj->m_szBuildLog ? m_pObj->m_szBuildLog : "");
            EXPECT_EQ("", CheckBuild(*m_pManager, *m_pObj));
            // The pre-deformation program must exist exactly when its text was given.
            EXPECT_EQ(V.bPre, m_pObj->m_hPreDeform != 0);
            if (V.bPre)
            {
                EXPECT_EQ("", sqtest::Diagnostics(m_pObj->m_hPreDeform));
            }
            EXPECT_EQ("", sqtest::Diagnostics(m_pObj->m_hRender));
        }
    }
}

// All 512 choices with no deformation, with each one alone and with all three.
INSTANTIATE_TEST_SUITE_P(Deformations, AllOutputs,
                         ::testing::Values(VARIANT{"none", false, false, false}, VARIANT{"all", true, true, true},
                                           VARIANT{"pre", true, false, false}, VARIANT{"post", false, true, false},
                                           VARIANT{"pixel", false, false, true}),
                         [](const ::testing::TestParamInfo<VARIANT>& I) { return std::string(I.param.szName); });
} // namespace
