// Placeholder substitution, the attribute name tables and the slot lookup.
#include "gl_program.h"
#include "shadergen_fixture.h"

#include <climits>
#include <string>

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

// The value each fixed-function attribute but the position gets, distinct
// per attribute id in its first three components.
void AttributeValue(int iAttribute, float v[3])
{
    v[0] = iAttribute / 16.0f;
    v[1] = 1.0f - iAttribute / 16.0f;
    v[2] = iAttribute / 32.0f;
}

// A full-window quad with every attribute set to its AttributeValue, drawn
// with the program; the colour the program writes at one pixel.
void DrawWithEveryAttribute(GLuint uProgram, float rgba[4])
{
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(uProgram);
    float v[3];
    glBegin(GL_QUADS);
    AttributeValue(ATTR_NORMAL, v);
    glNormal3fv(v);
    AttributeValue(ATTR_COLOR0, v);
    glColor4f(v[0], v[1], v[2], 1.0f);
    AttributeValue(ATTR_COLOR1, v);
    glSecondaryColor3fv(v);
    for (int a = ATTR_TEXCOORD0; a <= ATTR_TEXCOORD7; ++a)
    {
        AttributeValue(a, v);
        glMultiTexCoord4f(GL_TEXTURE0 + (a - ATTR_TEXCOORD0), v[0], v[1], v[2], 1.0f);
    }
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glUseProgram(0);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_FLOAT, rgba);
}

// Each attribute's names work as the generated GLSL uses them: a structure
// member of the member name, assigned from the built-in, reads that
// attribute and no other; all the member names together make one valid
// structure; the semantic name is the attribute's own name. Ids with no
// row leave the destination unchanged.
TEST_F(NameTables, GiveEachAttributesNamesAndLeaveOthersUnchanged)
{
    struct ROW
    {
        int iAttribute;
        const char* szSemantic;
    };
#define SQ_ATTRIBUTE(name)                                                                                             \
    {                                                                                                                  \
        ATTR_##name, #name                                                                                             \
    }
    const ROW kRows[] = {SQ_ATTRIBUTE(NORMAL),    SQ_ATTRIBUTE(COLOR0),    SQ_ATTRIBUTE(COLOR1),
                         SQ_ATTRIBUTE(TEXCOORD0), SQ_ATTRIBUTE(TEXCOORD1), SQ_ATTRIBUTE(TEXCOORD2),
                         SQ_ATTRIBUTE(TEXCOORD3), SQ_ATTRIBUTE(TEXCOORD4), SQ_ATTRIBUTE(TEXCOORD5),
                         SQ_ATTRIBUTE(TEXCOORD6), SQ_ATTRIBUTE(TEXCOORD7)};
#undef SQ_ATTRIBUTE
    const char* szFragment = "#version 120\nvarying vec4 g_vSeen;\nvoid main() { gl_FragColor = g_vSeen; }\n";
    std::string members;
    for (const ROW& R : kRows)
    {
        SCOPED_TRACE(R.szSemantic);
        char szSemantic[32] = "", szMember[32] = "", szBuiltin[32] = "";
        m_pObj->GetSemanticName(R.iAttribute, szSemantic);
        m_pObj->GetMemberName(R.iAttribute, szMember);
        m_pObj->GetBuiltinName(R.iAttribute, szBuiltin);
        EXPECT_STREQ(R.szSemantic, szSemantic);
        const std::string member = szMember, builtin = szBuiltin;
        const std::string vertex = "#version 120\nstruct VSDEFORM\n{\n\tvec4 " + member +
                                   ";\n};\nvarying vec4 g_vSeen;\nvoid main()\n{\n\tVSDEFORM In;\n\tIn." + member +
                                   " = vec4(" + builtin + ".xyz, 1.0);\n\tg_vSeen = In." + member +
                                   ";\n\tgl_Position = gl_Vertex;\n}\n";
        std::string log;
        const GLuint uProgram = sqtest::BuildProgram(vertex.c_str(), szFragment, &log);
        EXPECT_EQ("", log) << vertex;
        float rgba[4] = {-1, -1, -1, -1}, v[3];
        DrawWithEveryAttribute(uProgram, rgba);
        glDeleteProgram(uProgram);
        AttributeValue(R.iAttribute, v);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(v[c], rgba[c], 1.5f / 255.0f) << builtin << " channel " << c;
        members += "\tvec4 " + member + ";\n";
    }
    const std::string all = "#version 120\nstruct VSDEFORM\n{\n" + members +
                            "};\nvarying vec4 g_vSeen;\nvoid main()\n{\n\tVSDEFORM In;\n\tIn.vNormal = gl_Vertex;\n"
                            "\tg_vSeen = In.vNormal;\n\tgl_Position = gl_Vertex;\n}\n";
    std::string log;
    glDeleteProgram(sqtest::BuildProgram(all.c_str(), szFragment, &log));
    EXPECT_EQ("", log) << "every member in one structure:\n" << all;

    for (int iAttribute : {int(ATTR_POSITION), 12, -1})
    {
        char szSemantic[32] = "keep", szMember[32] = "keep", szBuiltin[32] = "keep";
        m_pObj->GetSemanticName(iAttribute, szSemantic);
        m_pObj->GetMemberName(iAttribute, szMember);
        m_pObj->GetBuiltinName(iAttribute, szBuiltin);
        EXPECT_STREQ("keep", szSemantic) << iAttribute;
        EXPECT_STREQ("keep", szMember) << iAttribute;
        EXPECT_STREQ("keep", szBuiltin) << iAttribute;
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
