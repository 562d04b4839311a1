// Output channel layout and input attribute binding texts.
#include "gl_test.h"
#include <surfquery/IntManager.h>

#include <string>
#include <vector>

namespace
{
using Layout = GLTest;

// Expected position of one output kind. The pairs follow component order, so entry i is where
// component i must land; the test compares it with iTarget[i] and iChannel[i].
struct PLACE
{
    int iKind;
    std::vector<std::pair<int, int>> channels; // (target, channel)
};

// One row of the layout table: a request and an attachment limit, then the target count, groups
// and channel positions that SetOutputs must produce from them.
struct LAYOUTCASE
{
    const char* szName;
    // Copied into m_iMaxColorAttachments before the request. At four channels per attachment, a
    // limit of 4 gives a group at most 16 channels.
    int iAttachments;
    std::vector<int> kinds; // without the terminator
    // Can be larger than the sum over the groups: in the "depth and custom" row the single group
    // has one target, yet two are expected, because OUT_CUSTOM adds a target outside the groups.
    int iNumTargets;
    std::vector<TARGETGROUP> groups;
    // Lists each kind that must end up enabled. The test also compares the number of enabled kinds
    // with the size of this list, so an omitted kind fails the row.
    std::vector<PLACE> places;
};

// Lists n consecutive channels starting at channel c0 of target t0, moving to the next target
// after channel 3. Run(0, 3, 6) gives (0,3), (1,0), (1,1), (1,2), (1,3), (2,0).
std::vector<std::pair<int, int>> Run(int t0, int c0, int n)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; ++i)
        v.push_back({t0 + (c0 + i) / 4, (c0 + i) % 4});
    return v;
}

// Shared answer for the rows that request all eight kinds with channels of their own. The first
// five kinds use 1 + 2 + 6 + 4 + 3 = 16 channels and fill targets 0 to 3 exactly. Curvature then
// takes targets 4 and 5, and the two tensors start targets 6 and 7.
const std::vector<PLACE> kAllEight = {
    {OUT_DEPTH, Run(0, 0, 1)},     {OUT_ATTR_RG, Run(0, 1, 2)}, {OUT_TANGENTS, Run(0, 3, 6)},
    {OUT_ATTR_RGBA, Run(2, 1, 4)}, {OUT_NORMAL, Run(3, 1, 3)},  {OUT_CURVATURE, Run(4, 0, 8)},
    {OUT_TENSOR2, Run(6, 0, 3)},   {OUT_TENSOR3, Run(7, 0, 4)},
};

// Group triples are index, target count and free channels. Request order must not matter: the
// reversed list of eight kinds gives the same places as the ordered one. In "budget closes a
// group", tangents and normal use 9 of 12 channels, which leaves {0, 3, 3}; OUT_TENSOR2 starts at
// target 3 in the next group and the three free channels stay unused. An empty request still has
// one target with four free channels, and the repeated OUT_DEPTH in the last full row adds
// nothing.
const LAYOUTCASE kCases[] = {
    {"rgba only", 8, {OUT_ATTR_RGBA}, 1, {{0, 1, 0}}, {{OUT_ATTR_RGBA, Run(0, 0, 4)}}},
    {"nothing", 8, {}, 1, {{0, 1, 4}}, {}},
    {"custom only", 8, {OUT_CUSTOM}, 1, {{0, 1, 4}}, {}},
    {"depth and custom", 8, {OUT_DEPTH, OUT_CUSTOM}, 2, {{0, 1, 3}}, {{OUT_DEPTH, Run(0, 0, 1)}}},
    {"ignored values", 8, {9, -1, 42}, 1, {{0, 1, 4}}, {}},
    {"budget closes a group",
     4,
     {OUT_TENSOR3, OUT_TANGENTS, OUT_NORMAL, OUT_TENSOR2},
     5,
     {{0, 3, 3}, {1, 2, 1}},
     {{OUT_TANGENTS, Run(0, 0, 6)},
      {OUT_NORMAL, Run(1, 2, 3)},
      {OUT_TENSOR2, Run(3, 0, 3)},
      {OUT_TENSOR3, Run(3, 3, 4)}}},
    {"all eight, 4 attachments",
     4,
     {OUT_TENSOR3, OUT_TENSOR2, OUT_CURVATURE, OUT_NORMAL, OUT_ATTR_RGBA, OUT_TANGENTS, OUT_ATTR_RG, OUT_DEPTH},
     8,
     {{0, 4, 0}, {1, 3, 1}, {2, 1, 0}},
     kAllEight},
    {"all eight, 8 attachments",
     8,
     {OUT_DEPTH, OUT_ATTR_RG, OUT_TANGENTS, OUT_ATTR_RGBA, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3},
     8,
     {{0, 4, 0}, {1, 3, 1}, {2, 1, 0}},
     kAllEight},
    {"all nine, custom last",
     8,
     {OUT_DEPTH, OUT_ATTR_RG, OUT_TANGENTS, OUT_ATTR_RGBA, OUT_CUSTOM, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2,
      OUT_TENSOR3, OUT_DEPTH},
     9,
     {{0, 4, 0}, {1, 3, 1}, {2, 1, 0}},
     kAllEight},
    {"depth and normal share a target",
     4,
     {OUT_DEPTH, OUT_NORMAL},
     1,
     {{0, 1, 0}},
     {{OUT_DEPTH, Run(0, 0, 1)}, {OUT_NORMAL, Run(0, 1, 3)}}},
    {"tangents then curvature",
     4,
     {OUT_TANGENTS, OUT_CURVATURE},
     4,
     {{0, 2, 2}, {1, 2, 0}},
     {{OUT_TANGENTS, Run(0, 0, 6)}, {OUT_CURVATURE, Run(2, 0, 8)}}},
};

// Independent model of m_iNumDerivedMaps. Tangents need three maps, any other derived kind needs
// one, and the remaining kinds need none. The kinds share maps rather than adding up: tangents
// with curvature still gives 3, and normal with both tensors gives 1.
int DerivedMaps(const std::vector<int>& kinds)
{
    auto has = [&](int k)
    {
        for (int v : kinds)
            if (v == k)
                return true;
        return false;
    };
    // Tested first because three maps also cover the other derived kinds; the check below would
    // answer 1 for a list that holds both tangents and normal.
    if (has(OUT_TANGENTS))
        return 3;
    return (has(OUT_NORMAL) || has(OUT_CURVATURE) || has(OUT_TENSOR2) || has(OUT_TENSOR3)) ? 1 : 0;
}

TEST_F(Layout, WorkedExamplesAreReproduced)
{
    for (const LAYOUTCASE& c : kCases)
    {
        SCOPED_TRACE(c.szName);
        // A new manager for each row keeps the targets and flags of the previous row out of the
        // comparison.
        CIntManager m;
        // Has to precede SetOutputs, which reads the limit while it divides the kinds into groups.
        m.m_iMaxColorAttachments = c.iAttachments;
        std::vector<int> list = c.kinds;
        list.push_back(LIST_END);
        ASSERT_EQ(m.SetOutputs(list.data()), 0);
        EXPECT_EQ(m.m_iNumTargets, c.iNumTargets);
        // Fatal on a mismatch, because the loop below indexes m_Groups by the expected count.
        ASSERT_EQ(m.m_iNumGroups, static_cast<int>(c.groups.size()));
        for (size_t g = 0; g < c.groups.size(); ++g)
        {
            EXPECT_EQ(m.m_Groups[g].iIndex, c.groups[g].iIndex);
            EXPECT_EQ(m.m_Groups[g].iNumTargets, c.groups[g].iNumTargets) << "group " << g;
            EXPECT_EQ(m.m_Groups[g].iFreeChannels, c.groups[g].iFreeChannels) << "group " << g;
        }
        // Counting the enabled kinds catches one that is switched on without being requested; the
        // loop over the places looks only at expected kinds.
        int iEnabled = 0;
        for (int k = 0; k < OUT_NUM_KINDS; ++k)
        {
            EXPECT_EQ(m.m_Layout[k].iKind, k);
            iEnabled += m.m_Layout[k].bEnabled ? 1 : 0;
        }
        EXPECT_EQ(iEnabled, static_cast<int>(c.places.size()));
        // OUT_CUSTOM gets no channels in the layout table even when it is requested; its only
        // trace in these rows is the extra target.
        EXPECT_FALSE(m.m_Layout[OUT_CUSTOM].bEnabled);
        for (const PLACE& p : c.places)
        {
            const OUTPUTLAYOUT& L = m.m_Layout[p.iKind];
            ASSERT_TRUE(L.bEnabled) << "kind " << p.iKind;
            // The channel count must match before the loop compares positions, as p.channels sets
            // how far iTarget and iChannel are read.
            ASSERT_EQ(L.iNumChannels, static_cast<int>(p.channels.size()));
            for (size_t i = 0; i < p.channels.size(); ++i)
            {
                EXPECT_EQ(L.iTarget[i], p.channels[i].first) << "kind " << p.iKind << " channel " << i;
                EXPECT_EQ(L.iChannel[i], p.channels[i].second) << "kind " << p.iKind << " channel " << i;
            }
        }
        EXPECT_EQ(m.m_iNumDerivedMaps, DerivedMaps(c.kinds));
        // m_bAnyOutput counts only valid kinds other than OUT_CUSTOM, so both {OUT_CUSTOM} and {9,
        // -1, 42} must leave it false.
        bool bAny = false;
        for (int k : c.kinds)
            bAny = bAny || (k >= 0 && k < OUT_NUM_KINDS && k != OUT_CUSTOM);
        EXPECT_EQ(m.m_bAnyOutput, bAny);
        for (int t = 0; t < m.m_iNumTargets; ++t)
            EXPECT_TRUE(glIsTexture(m.m_uTargets[t]));
    }
}

// Shrinks a layout from five targets to one and checks that the old textures are gone, including
// those whose slots in m_uTargets are no longer counted.
TEST_F(Layout, NewLayoutDeletesEveryPreviousTarget)
{
    CIntManager m;
    m.m_iMaxColorAttachments = 4;
    const int five[] = {OUT_TENSOR3, OUT_TANGENTS, OUT_NORMAL, OUT_TENSOR2, LIST_END};
    ASSERT_EQ(m.SetOutputs(five), 0);
    ASSERT_EQ(m.m_iNumTargets, 5);
    // The names are copied first because the next SetOutputs overwrites m_uTargets.
    std::vector<GLuint> old(m.m_uTargets, m.m_uTargets + 5);
    const int one[] = {OUT_DEPTH, LIST_END};
    ASSERT_EQ(m.SetOutputs(one), 0);
    ASSERT_EQ(m.m_iNumTargets, 1);
    for (GLuint u : old)
    {
        // GL may hand a freed name out again, so the new target can legitimately carry one of the
        // old names and has to be skipped.
        if (u != m.m_uTargets[0])
        {
            EXPECT_FALSE(glIsTexture(u)) << "texture " << u << " leaked";
        }
    }
}

// After one good layout, a null list and a list that exceeds the channel budget must both return
// -1 and leave the flags, the target count and the layout of the first request in place.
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

// Concatenates the pieces with nothing between them, so each one carries its own tab and newline.
std::string Join(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines)
        s += l;
    return s;
}

// Expected start of m_szPSDeformDecl, ahead of the PSDEFORM struct. Its length is also used
// further down to cut the struct out of the whole text.
const char* const kVaryings = "varying vec4 g_vNormal;\nvarying vec4 g_vPosition;\nvarying vec4 g_vTexCoord8;\n"
                              "varying vec4 g_vTexCoord9;\nvarying vec4 g_vTexCoord10;\nvarying vec4 g_vTexCoord11;\n"
                              "varying vec4 g_vTexCoord12;\nvarying vec4 g_vTexCoord13;\nvarying vec4 g_vTexCoord14;\n"
                              "varying vec4 g_vTexCoord15;\n";

// Checks five generated texts in full, whitespace included. OUT_ATTR_RGBA requests nothing
// derived, so the structs hold only the position, the bound attributes and, on the pixel side,
// vTPos.
TEST_F(Bindings, DemoListBuildsTheWorkedExampleTexts)
{
    CIntManager m;
    const int kinds[] = {OUT_ATTR_RGBA, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    const INPUTBINDING list[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
    ASSERT_EQ(m.SetInputBindings(list), 0);
    EXPECT_EQ(std::string(m.m_szVSDeformDecl),
              Join({"struct VSDEFORM\n{\n", "\tvec4 vPos;\n", "\tvec4 vColor0;\n", "\tvec4 vTex0;\n", "};\n"}));
    EXPECT_EQ(std::string(m.m_szPSDeformDecl),
              std::string(kVaryings) + Join({"struct PSDEFORM\n{\n", "\tvec4 vPos;\n", "\tvec4 vColor0;\n",
                                             "\tvec4 vTex0;\n", "\tvec4 vTPos;\n", "};\n"}));
    EXPECT_EQ(std::string(m.m_szDeformInput),
              Join({"\tIn.vPos = gl_Vertex;\n", "\tIn.vColor0 = gl_Color;\n", "\tIn.vTex0 = gl_MultiTexCoord0;\n"}));
    // The pixel side reads gl_Color although the vertex side writes gl_FrontColor: GLSL delivers
    // the interpolated front or back colour to the fragment shader under that name.
    EXPECT_EQ(std::string(m.m_szDefOutAssign),
              Join({"\tDefOut.vPos = g_vPosition;\n", "\tDefOut.vColor0 = gl_Color;\n",
                    "\tDefOut.vTex0 = gl_TexCoord[0];\n", "\tDefOut.vTPos = g_vTexCoord8;\n"}));
    EXPECT_EQ(
        std::string(m.m_szVaryingWrite),
        Join({"\tgl_Position = Out.vPos;\n", "\tg_vPosition = Out.vPos;\n", "\tg_vNormal = vec4(0);\n",
              "\tgl_FrontColor = Out.vColor0;\n", "\tgl_TexCoord[0] = Out.vTex0;\n", "\tg_vTexCoord8 = Out.vTPos;\n"}));
    ASSERT_NE(m.m_pBindings, nullptr);
    EXPECT_EQ(m.m_pBindings[0].iAttribute, ATTR_COLOR0);
    EXPECT_EQ(m.m_pBindings[1].iSlot, 2);
    // The terminator is kept with the stored list, so code that walks m_pBindings can stop at it.
    EXPECT_EQ(m.m_pBindings[2].iAttribute, LIST_END);
}

// Each requested kind must add its own members and varyings and no others. The vec3 members travel
// padded to vec4 and are read back through .xyz, as the vTN texts show.
TEST_F(Bindings, DerivedMembersFollowTheChosenOutputs)
{
    struct
    {
        std::vector<int> kinds;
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
        // The three texts are joined so that a row can list declarations, reads and writes
        // together without saying which text holds each.
        const std::string all = std::string(m.m_szPSDeformDecl) + m.m_szDefOutAssign + m.m_szVaryingWrite;
        for (const char* s : c.present)
            EXPECT_NE(all.find(s), std::string::npos) << s;
        // The absent names are looked up in the struct alone, after the varying declarations are
        // cut off by length.
        const std::string members = std::string(m.m_szPSDeformDecl).substr(std::string(kVaryings).size());
        for (const char* s : c.absent)
            EXPECT_EQ(members.find(s), std::string::npos) << s;
        EXPECT_EQ(std::string(m.m_szVSDeformDecl), "struct VSDEFORM\n{\n\tvec4 vPos;\n\tvec4 vColor0;\n};\n")
            << "ATTR_POSITION adds no member";
    }
}

// Each refused list breaks one rule: no entries, an attribute given twice, a slot above or below
// the range, an attribute id above or below the range, or no list at all.
TEST_F(Bindings, BadListsAreRefusedAndChangeNothing)
{
    CIntManager m;
    const INPUTBINDING good[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 1}, {LIST_END, 0}};
    ASSERT_EQ(m.SetInputBindings(good), 0);
    const std::string before = m.m_szPSDeformDecl;
    const INPUTBINDING empty[] = {{LIST_END, 0}};
    const INPUTBINDING repeated[] = {{ATTR_COLOR0, 1}, {ATTR_COLOR0, 2}, {LIST_END, 0}};
    const INPUTBINDING badSlot[] = {{ATTR_COLOR0, 4}, {LIST_END, 0}};
    const INPUTBINDING negSlot[] = {{ATTR_COLOR0, -1}, {LIST_END, 0}};
    const INPUTBINDING badId[] = {{12, 1}, {LIST_END, 0}};
    const INPUTBINDING negId[] = {{-3, 1}, {LIST_END, 0}};
    // The cast gives the null entry the same pointer type as the decayed arrays; a bare nullptr
    // would make the deduction of the list's element type fail.
    for (const INPUTBINDING* list :
         {empty, repeated, badSlot, negSlot, badId, negId, static_cast<const INPUTBINDING*>(nullptr)})
    {
        EXPECT_EQ(m.SetInputBindings(list), -1);
        EXPECT_EQ(std::string(m.m_szPSDeformDecl), before);
        EXPECT_EQ(m.m_pBindings[0].iAttribute, ATTR_COLOR0);
        // Tells the kept list from the refused one with the repeat, whose first entry is also
        // ATTR_COLOR0 but whose second is not ATTR_TEXCOORD0.
        EXPECT_EQ(m.m_pBindings[1].iAttribute, ATTR_TEXCOORD0);
        EXPECT_EQ(m.m_pBindings[2].iAttribute, LIST_END);
    }
}
} // namespace
