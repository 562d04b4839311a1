// Output channel layout and input attribute binding texts.
#include "gl_test.h"
#include "layout_cases.h"
#include <surfquery/IntManager.h>

#include <string>
#include <vector>

namespace
{
using Layout = GLTest;

// Each case gets a fresh manager, so no target or group carries over from the case before.
// SetOutputs does the real layout with GL textures, and ExpectLayout compares the recorded numbers
// with the table.
TEST_F(Layout, WorkedExamplesAreReproduced)
{
    for (const sqtest::LAYOUTCASE& c : sqtest::kLayoutCases)
    {
        SCOPED_TRACE(c.szName);
        CIntManager m;
        // Must be set before SetOutputs, which lays the kinds out against this budget. With it the
        // 4-attachment cases give the same groups whatever limit the manager held before.
        m.m_iMaxColorAttachments = c.iAttachments;
        // The table stores its kinds without a terminator and is const, so a copy is extended. The
        // empty case becomes a list holding just LIST_END, which is accepted, unlike a null
        // pointer.
        std::vector<int> list = c.kinds;
        list.push_back(LIST_END);
        ASSERT_EQ(m.SetOutputs(list.data()), 0);
        sqtest::ExpectLayout(c, m.m_Layout, m.m_Groups, m.m_iNumTargets, m.m_iNumGroups, m.m_iNumDerivedMaps,
                             m.m_bAnyOutput);
        // ExpectLayout compares only numbers. This loop adds that each counted target is a live GL
        // texture, which glIsTexture reports only for a name that has been bound at least once.
        for (int t = 0; t < m.m_iNumTargets; ++t)
            EXPECT_TRUE(glIsTexture(m.m_uTargets[t]));
    }
}

TEST_F(Layout, NewLayoutDeletesEveryPreviousTarget)
{
    CIntManager m;
    m.m_iMaxColorAttachments = 4;
    const int five[] = {OUT_TENSOR3, OUT_TANGENTS, OUT_NORMAL, OUT_TENSOR2, LIST_END};
    ASSERT_EQ(m.SetOutputs(five), 0);
    // The same choice as the "budget closes a group" case: three targets in group 0 and two in
    // group 1.
    ASSERT_EQ(m.m_iNumTargets, 5);
    // The names are copied out because the next SetOutputs overwrites m_uTargets.
    std::vector<GLuint> old(m.m_uTargets, m.m_uTargets + 5);
    const int one[] = {OUT_DEPTH, LIST_END};
    ASSERT_EQ(m.SetOutputs(one), 0);
    ASSERT_EQ(m.m_iNumTargets, 1);
    for (GLuint u : old)
    {
        // GL may hand a deleted name out again, so the new target can carry the name of an old
        // one. That name is rightly a texture and is skipped; the other old names must be gone.
        if (u != m.m_uTargets[0])
        {
            EXPECT_FALSE(glIsTexture(u)) << "texture " << u << " leaked";
        }
    }
}

// A first accepted list gives the manager a state to lose. Both refusals, the null list and the
// kind that is too wide, must come before any of that state is overwritten, so it is checked once
// after the two of them.
TEST_F(Layout, ListsThatCannotBeLaidOutChangeNothing)
{
    CIntManager m;
    const int first[] = {OUT_ATTR_RGBA, LIST_END};
    ASSERT_EQ(m.SetOutputs(first), 0);
    EXPECT_EQ(m.SetOutputs(nullptr), -1);
    m.m_iMaxColorAttachments = 1; // a group of 4 channels cannot hold 6
    const int tangents[] = {OUT_TANGENTS, LIST_END};
    EXPECT_EQ(m.SetOutputs(tangents), -1);
    EXPECT_TRUE(m.m_bOutputs[OUT_ATTR_RGBA]);
    EXPECT_FALSE(m.m_bOutputs[OUT_TANGENTS]);
    EXPECT_EQ(m.m_iNumTargets, 1);
    EXPECT_TRUE(m.m_Layout[OUT_ATTR_RGBA].bEnabled);
}

// ---- input bindings ----------------------------------------------------
using Bindings = GLTest;

// Adds no separators: each piece brings its own tabs and newline, so the expected texts can be
// written one shader line per element and still compare exactly.
std::string Join(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines)
        s += l;
    return s;
}

// The pixel-side declaration is expected to open with this block, before struct PSDEFORM.
// DerivedMembersFollowTheChosenOutputs cuts it off by its length, so a change to the generated
// varyings has to be made here too.
const char* const kVaryings = "varying vec4 g_vNormal;\nvarying vec4 g_vPosition;\nvarying vec4 g_vTexCoord8;\n"
                              "varying vec4 g_vTexCoord9;\nvarying vec4 g_vTexCoord10;\nvarying vec4 g_vTexCoord11;\n"
                              "varying vec4 g_vTexCoord12;\nvarying vec4 g_vTexCoord13;\nvarying vec4 g_vTexCoord14;\n"
                              "varying vec4 g_vTexCoord15;\n";

TEST_F(Bindings, DemoListBuildsTheWorkedExampleTexts)
{
    CIntManager m;
    const int kinds[] = {OUT_ATTR_RGBA, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    // Members are numbered by attribute, not by slot: ATTR_TEXCOORD0 in slot 2 gives vTex0, read
    // from gl_MultiTexCoord0 and passed on in gl_TexCoord[0]. The slots appear in none of the
    // texts.
    const INPUTBINDING list[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
    ASSERT_EQ(m.SetInputBindings(list), 0);
    EXPECT_EQ(std::string(m.m_szVSDeformDecl),
              Join({"struct VSDEFORM\n{\n", "\tvec4 vPos;\n", "\tvec4 vColor0;\n", "\tvec4 vTex0;\n", "};\n"}));
    EXPECT_EQ(std::string(m.m_szPSDeformDecl),
              std::string(kVaryings) + Join({"struct PSDEFORM\n{\n", "\tvec4 vPos;\n", "\tvec4 vColor0;\n",
                                             "\tvec4 vTex0;\n", "\tvec4 vTPos;\n", "};\n"}));
    EXPECT_EQ(std::string(m.m_szDeformInput),
              Join({"\tIn.vPos = gl_Vertex;\n", "\tIn.vColor0 = gl_Color;\n", "\tIn.vTex0 = gl_MultiTexCoord0;\n"}));
    EXPECT_EQ(std::string(m.m_szDefOutAssign),
              Join({"\tDefOut.vPos = g_vPosition;\n", "\tDefOut.vColor0 = gl_Color;\n",
                    "\tDefOut.vTex0 = gl_TexCoord[0];\n", "\tDefOut.vTPos = g_vTexCoord8;\n"}));
    // The list binds no normal, yet g_vNormal is still written, as zero. vTPos travels in
    // g_vTexCoord8 and comes back in the pixel-side assignment above.
    EXPECT_EQ(
        std::string(m.m_szVaryingWrite),
        Join({"\tgl_Position = Out.vPos;\n", "\tg_vPosition = Out.vPos;\n", "\tg_vNormal = vec4(0);\n",
              "\tgl_FrontColor = Out.vColor0;\n", "\tgl_TexCoord[0] = Out.vTex0;\n", "\tg_vTexCoord8 = Out.vTPos;\n"}));
    // The manager's stored list keeps the terminator as its third entry, so it can be walked
    // without a count.
    ASSERT_NE(m.m_pBindings, nullptr);
    EXPECT_EQ(m.m_pBindings[0].iAttribute, ATTR_COLOR0);
    EXPECT_EQ(m.m_pBindings[1].iSlot, 2);
    EXPECT_EQ(m.m_pBindings[2].iAttribute, LIST_END);
}

TEST_F(Bindings, DerivedMembersFollowTheChosenOutputs)
{
    struct
    {
        std::vector<int> kinds;
        // The present strings are whole lines, so type, name and varying must all agree. The
        // absent ones are bare names, so a member of that name fails the test whatever its type.
        std::vector<const char*> present, absent;
    } cases[] = {
        {{OUT_NORMAL},
         {"\tvec3 vTN;\n", "\tg_vTexCoord9 = vec4(Out.vTN, 0.0);\n", "\tDefOut.vTN = g_vTexCoord9.xyz;\n"},
         {"vTT", "vTB", "vP1K1", "vTensor2", "vTensor3"}},
        {{OUT_TANGENTS},
         {"\tvec3 vTN;\n", "\tvec3 vTT;\n", "\tvec3 vTB;\n", "\tDefOut.vTB = g_vTexCoord11.xyz;\n"},
         {"vP1K1", "vTensor2"}},
        {{OUT_CURVATURE, OUT_TENSOR3},
         {"\tvec4 vP1K1;\n", "\tvec4 vP2K2;\n", "\tg_vTexCoord13 = Out.vP2K2;\n", "\tvec4 vTensor3;\n",
          "\tDefOut.vTensor3 = g_vTexCoord15;\n"},
         {"vTN", "vTensor2"}},
        {{OUT_TENSOR2}, {"\tvec3 vTensor2;\n", "\tg_vTexCoord14 = vec4(Out.vTensor2, 0.0);\n"}, {"vTN", "vP1K1"}},
    };
    for (const auto& c : cases)
    {
        CIntManager m;
        std::vector<int> list = c.kinds;
        list.push_back(LIST_END);
        ASSERT_EQ(m.SetOutputs(list.data()), 0);
        const INPUTBINDING bindings[] = {{ATTR_POSITION, 0}, {ATTR_COLOR0, 1}, {LIST_END, 0}};
        ASSERT_EQ(m.SetInputBindings(bindings), 0);
        // Declaration, read and write of a derived member lie in three different texts; joined,
        // they can be searched with one list of expected lines.
        const std::string all = std::string(m.m_szPSDeformDecl) + m.m_szDefOutAssign + m.m_szVaryingWrite;
        for (const char* s : c.present)
            EXPECT_NE(all.find(s), std::string::npos) << s;
        // With the varyings cut off only the struct remains, so absent names are sought among its
        // members and not in the assignments.
        const std::string members = std::string(m.m_szPSDeformDecl).substr(std::string(kVaryings).size());
        for (const char* s : c.absent)
            EXPECT_EQ(members.find(s), std::string::npos) << s;
        // The vertex struct is the same in each case: derived members show up on the pixel side
        // alone, and the position binding adds nothing to the vPos that is already there.
        EXPECT_EQ(std::string(m.m_szVSDeformDecl), "struct VSDEFORM\n{\n\tvec4 vPos;\n\tvec4 vColor0;\n};\n")
            << "ATTR_POSITION adds no member";
    }
}

TEST_F(Bindings, BadListsAreRefusedAndChangeNothing)
{
    CIntManager m;
    const INPUTBINDING good[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 1}, {LIST_END, 0}};
    ASSERT_EQ(m.SetInputBindings(good), 0);
    // Copied into a string, since a pointer to the manager's text would not show whether the text
    // had been changed.
    const std::string before = m.m_szPSDeformDecl;
    const INPUTBINDING empty[] = {{LIST_END, 0}};
    const INPUTBINDING repeated[] = {{ATTR_COLOR0, 1}, {ATTR_COLOR0, 2}, {LIST_END, 0}};
    // 4 and the -1 below lie just outside the accepted slots 0 to 3, one on each side.
    const INPUTBINDING badSlot[] = {{ATTR_COLOR0, 4}, {LIST_END, 0}};
    const INPUTBINDING negSlot[] = {{ATTR_COLOR0, -1}, {LIST_END, 0}};
    const INPUTBINDING badId[] = {{12, 1}, {LIST_END, 0}};
    const INPUTBINDING negId[] = {{-3, 1}, {LIST_END, 0}};
    // The cast is needed for deduction: the arrays decay to const INPUTBINDING*, and a bare
    // nullptr would be deduced as another type, so the braced list would not compile.
    for (const INPUTBINDING* list :
         {empty, repeated, badSlot, negSlot, badId, negId, static_cast<const INPUTBINDING*>(nullptr)})
    {
        EXPECT_EQ(m.SetInputBindings(list), -1);
        EXPECT_EQ(std::string(m.m_szPSDeformDecl), before);
        EXPECT_EQ(m.m_pBindings[0].iAttribute, ATTR_COLOR0);
        EXPECT_EQ(m.m_pBindings[1].iAttribute, ATTR_TEXCOORD0);
        EXPECT_EQ(m.m_pBindings[2].iAttribute, LIST_END);
    }
}
} // namespace
