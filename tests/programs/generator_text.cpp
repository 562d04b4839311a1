// Placeholder substitution, the attribute name tables and the slot lookup.
#include "shadergen_fixture.h"

#include <climits>

namespace
{
struct SUBST
{
    int iCount;
    const char* szSource;
    const char* szMarker;
    const char* szReplacement;
    const char* szExpected;
};

const SUBST kSubstitutions[] = {
    {1, "a[@1]b[@1]c", "[@1]", "X", "aXb[@1]c"},          // only the first of two
    {-1, "a[@1]b[@1]c", "[@1]", "XY", "aXYbXYc"},         // negative: all
    {2, "[@1][@1][@1]", "[@1]", "", "[@1]"},              // count bounds the replacements
    {1, "x[@3]y", "[@3]", "", "xy"},                      // empty replacement removes it
    {1, "x[@3]y", "[@3]", " ", "x y"},                    // a disabled feature: one blank
    {1, "[@12][@13][@1]", "[@1]", "I", "[@12][@13]I"},    // "[@1]" is not inside "[@12]"
    {1, "no marker here", "[@5]", "Z", "no marker here"}, // absent: an exact copy
    {-1, "[@7]", "[@7]", "[@7][@7]", "[@7][@7]"},         // the replacement is not searched again
    {0, "a[@1]", "[@1]", "X", "a[@1]"},                   // count 0 replaces nothing
    {-1, "abc", "", "X", "abc"},                          // empty marker: a copy, no loop
    {1, "", "[@1]", "X", ""},                             // empty source
};

class SubstitutePlaceholder : public sqtest::ShaderGenTest
{
};

TEST_F(SubstitutePlaceholder, ReplacesUpToCountIntoAnExactSizedCopy)
{
    CIntObj* pObj = m_pObj;
    for (const SUBST& S : kSubstitutions)
    {
        SCOPED_TRACE(std::string(S.szSource) + " / " + S.szMarker);
        char* szResult = nullptr;
        ASSERT_EQ(0, pObj->SubstitutePlaceholder(S.iCount, S.szSource, S.szMarker, S.szReplacement, &szResult));
        ASSERT_NE(nullptr, szResult);
        EXPECT_STREQ(S.szExpected, szResult);
        EXPECT_NE(S.szSource, szResult); // always a new array
        delete[] szResult;
    }
    char* szKept = nullptr;
    EXPECT_EQ(-1, pObj->SubstitutePlaceholder(1, nullptr, "[@1]", "X", &szKept));
    EXPECT_EQ(-1, pObj->SubstitutePlaceholder(1, "a", nullptr, "X", &szKept));
    EXPECT_EQ(-1, pObj->SubstitutePlaceholder(1, "a", "[@1]", nullptr, &szKept));
    EXPECT_EQ(nullptr, szKept);
    EXPECT_EQ(-1, pObj->SubstitutePlaceholder(1, "a", "[@1]", "X", nullptr));
}

TEST_F(SubstitutePlaceholder, HandlesMegabyteTexts)
{
    CIntObj* pObj = m_pObj;
    const std::string big(1 << 20, 'x');
    const std::string source = "<" + big + "[@2]" + big + ">";
    char* szResult = nullptr;
    ASSERT_EQ(0, pObj->SubstitutePlaceholder(1, source.c_str(), "[@2]", big.c_str(), &szResult));
    EXPECT_EQ(3 * big.size() + 2, std::strlen(szResult));
    EXPECT_EQ("<" + big + big + big + ">", std::string(szResult));
    delete[] szResult;
}

class NameTables : public sqtest::ShaderGenTest
{
};

TEST_F(NameTables, GiveEachAttributesNamesAndLeaveOthersUnchanged)
{
    struct ROW
    {
        int iAttribute;
        const char* szSemantic;
        const char* szMember;
        const char* szBuiltin;
    };
    const ROW kRows[] = {
        {ATTR_NORMAL, "NORMAL", "vNormal", "gl_Normal"},
        {ATTR_COLOR0, "COLOR0", "vColor0", "gl_Color"},
        {ATTR_COLOR1, "COLOR1", "vColor1", "gl_SecondaryColor"},
        {ATTR_TEXCOORD0, "TEXCOORD0", "vTex0", "gl_MultiTexCoord0"},
        {ATTR_TEXCOORD7, "TEXCOORD7", "vTex7", "gl_MultiTexCoord7"},
        {ATTR_POSITION, "keep", "keep", "keep"}, // no row: unchanged
        {12, "keep", "keep", "keep"},
        {-1, "keep", "keep", "keep"},
    };
    for (const ROW& R : kRows)
    {
        char szSemantic[32] = "keep", szMember[32] = "keep", szBuiltin[32] = "keep";
        m_pObj->GetSemanticName(R.iAttribute, szSemantic);
        m_pObj->GetMemberName(R.iAttribute, szMember);
        m_pObj->GetBuiltinName(R.iAttribute, szBuiltin);
        EXPECT_STREQ(R.szSemantic, szSemantic) << R.iAttribute;
        EXPECT_STREQ(R.szMember, szMember) << R.iAttribute;
        EXPECT_STREQ(R.szBuiltin, szBuiltin) << R.iAttribute;
    }
}

TEST_F(NameTables, SlotLookupFindsTheFirstBoundAttribute)
{
    Configure({OUT_DEPTH}, 4, {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 1}, {ATTR_NORMAL, 2}, {ATTR_TEXCOORD3, 2}});
    struct CASE
    {
        int iSlot, n;
        bool bFound;
        int iAttribute;
    };
    const CASE kCases[] = {
        {1, 0, true, ATTR_COLOR0},    // the first of two on the slot
        {1, 1, true, ATTR_TEXCOORD0}, // the second match
        {1, 5, true, ATTR_TEXCOORD0}, // fewer matches: the last one, still found
        {2, 0, true, ATTR_NORMAL},    {0, 0, false, LIST_END}, {3, 0, false, LIST_END},
    };
    for (const CASE& C : kCases)
    {
        int iAttribute = -7;
        EXPECT_EQ(C.bFound, m_pObj->FindSlotAttribute(C.iSlot, &iAttribute, C.n)) << C.iSlot << "/" << C.n;
        EXPECT_EQ(C.iAttribute, iAttribute) << C.iSlot << "/" << C.n;
    }
    // An empty list finds nothing on any slot.
    delete[] m_pManager->m_pBindings;
    m_pManager->m_pBindings = new INPUTBINDING[1]{{LIST_END, 0}};
    for (int iSlot = 0; iSlot < 4; ++iSlot)
    {
        int iAttribute = 0;
        EXPECT_FALSE(m_pObj->FindSlotAttribute(iSlot, &iAttribute, 0));
        EXPECT_EQ(LIST_END, iAttribute);
    }
}
} // namespace
