// Display pass and debug overlay, read back from the window: where the
// object, the position-map square and the region's quad appear.
#include "query_scene.h"

#include <memory>

namespace
{
using namespace sqscene;

// The square (-1, -1) .. (1, 1) at z = 0 as two triangles; vertex i has its
// index on texture set 1 and the texture coordinate (1, 1, 1, 1).
const float kSquare[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const int kSquareTris[6] = {0, 1, 2, 0, 2, 3};
const float (*g_pSquare)[3] = kSquare; // the vertices the callbacks draw
const int* g_pTris = kSquareTris;      // and their two triangles
void DrawSquare(CIntObj*, int, int)
{
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 6; ++k)
    {
        const int i = g_pTris[k];
        glMultiTexCoord4f(GL_TEXTURE0, 1, 1, 1, 1);
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(i));
        glVertex3fv(g_pSquare[i]);
    }
    glEnd();
}
void EncodeSquare(CIntObj* pObj, int iUser)
{
    DrawSquare(pObj, 0, iUser);
}

const char* const kShiftRight = "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                                "  Out.vPos.x = In.vPos.x + 1.0;\n  return Out;\n}\n";

class Display : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        g_pSquare = kSquare;
        g_pTris = kSquareTris;
        m = std::make_unique<CIntManager>();
        const int kinds[] = {OUT_ATTR_RGBA, LIST_END};
        ASSERT_EQ(m->SetOutputs(kinds), 0);
        ASSERT_EQ(m->SetInputBindings(SoupBindings()), 0);
        ASSERT_EQ(m->CreateObject(&pObj, nullptr, nullptr), 0);
        pObj->SetEncodeCallback(EncodeSquare);
        pObj->SetQueryCallbacks(DrawSquare, nullptr);
        ASSERT_EQ(pObj->SetVertices(&kSquare[0][0], nullptr, nullptr, 4), 0);
        ASSERT_EQ(pObj->SetTriangles(kSquareTris, 2), 0);
        LoadCamera(Camera::Perspective, m.get());
    }
    void TearDown() override
    {
        m.reset();
        GLTest::TearDown();
    }
    // Window depth row by row (bottom-up) after Render with depth testing.
    std::vector<float> RenderDepth()
    {
        glEnable(GL_DEPTH_TEST);
        EXPECT_EQ(m->Render(), 0);
        glDisable(GL_DEPTH_TEST);
        std::vector<float> d(kW * kW);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kW, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        return d;
    }
    std::unique_ptr<CIntManager> m;
    CIntObj* pObj = nullptr;
};

// The square spans 300 +- 300 f / 5 = 196.08 .. 403.92 pixels in x and y
// (f = 1 / tan 30 degrees): pixel centres 196.5 .. 403.5 are inside.
TEST_F(Display, RenderDrawsTheObjectWhereTheWindowShowsIt)
{
    glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
    std::vector<float> d = RenderDepth();
    const struct
    {
        int x, y;
        bool bIn;
    } kPixels[] = {{300, 300, true}, {196, 300, true},  {195, 300, false}, {403, 300, true},  {404, 300, false},
                   {300, 196, true}, {300, 195, false}, {300, 403, true},  {300, 404, false}, {10, 10, false}};
    for (const auto& p : kPixels)
        EXPECT_EQ(d[p.y * kW + p.x] < 1.0f, p.bIn) << "pixel (" << p.x << ", " << p.y << ")";
    // The window is cleared to opaque black; the caller's clear colour and
    // texturing come back.
    EXPECT_EQ(d[10 * kW + 10], 1.0f);
    float fColour[4] = {-1, -1, -1, -1};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_FLOAT, fColour);
    EXPECT_TRUE(fColour[0] == 0 && fColour[1] == 0 && fColour[2] == 0 && fColour[3] == 1);
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    EXPECT_TRUE(c[0] == 0.25f && c[1] == 0.5f && c[2] == 0.75f && c[3] == 0.5f);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint iProgram = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &iProgram);
    EXPECT_EQ(iProgram, 0);
    glClearColor(0, 0, 0, 0);
}

// After a query the position map holds the deformed square, one unit to
// the right (103.92 pixels): Render shows it there, as the query sees it.
TEST_F(Display, RenderShowsTheDeformedObject)
{
    ASSERT_EQ(pObj->SetPreVSDeform(kShiftRight), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    GLuint uMine = 0;
    glGenTextures(1, &uMine);
    glBindTexture(GL_TEXTURE_2D, uMine);
    ASSERT_EQ(m->SetRegion(450, 300, 450, 300), 0);
    ASSERT_EQ(m->RunQuery(), 0);
    std::vector<float> d = RenderDepth();
    const struct
    {
        int x;
        bool bIn;
    } kColumns[] = {{299, false}, {300, true}, {450, true}, {507, true}, {508, false}};
    for (const auto& c : kColumns)
        EXPECT_EQ(d[300 * kW + c.x] < 1.0f, c.bIn) << "column " << c.x;
    GLint iBound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &iBound);
    EXPECT_EQ(iBound, static_cast<GLint>(uMine)) << "the caller's unit-0 texture is given back";
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &uMine);
}

// A user clip plane keeping x <= 1.5 cuts the deformed square (x from 0 to
// 2) at column 300 + 1.5 * 103.92 = 455.9, in the window that Render draws
// and in the query alike.
TEST_F(Display, TheCallersClipPlaneCutsRenderAndQueryAlike)
{
    ASSERT_EQ(pObj->SetPreVSDeform(kShiftRight), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    const GLdouble eq[4] = {-1.0, 0.0, 0.0, 1.5};
    glClipPlane(GL_CLIP_PLANE2, eq);
    glEnable(GL_CLIP_PLANE2);
    const struct
    {
        int x;
        bool bIn;
    } kColumns[] = {{300, true}, {455, true}, {456, false}, {507, false}};
    for (const auto& c : kColumns)
    {
        EXPECT_EQ(m->SetRegion(c.x, 299, c.x, 299), 0);
        EXPECT_EQ(m->RunQuery(), 0);
        float fResult[4] = {-1, -1, -1, -1};
        float* pResult = fResult;
        EXPECT_EQ(m->GetResults(&pResult), 0);
        EXPECT_EQ(fResult[0] != 0.0f, c.bIn) << "query, column " << c.x;
        EXPECT_EQ(RenderDepth()[300 * kW + c.x] < 1.0f, c.bIn) << "render, column " << c.x;
    }
    glDisable(GL_CLIP_PLANE2);
}

// The camera given to SetProjectionMatrix and SetModelViewMatrix, with the
// stacks at identity, draws what the stacks draw, and the caller's
// identity matrices come back.
TEST_F(Display, RenderDrawsThroughTheApplicationsOwnMatrices)
{
    const std::vector<float> viaStacks = RenderDepth();
    EXPECT_LT(viaStacks[300 * kW + 300], 1.0f) << "the square covers the centre";
    float P[16], MV[16];
    glGetFloatv(GL_PROJECTION_MATRIX, P);
    glGetFloatv(GL_MODELVIEW_MATRIX, MV);
    ASSERT_EQ(m->SetProjectionMatrix(P), 0);
    ASSERT_EQ(pObj->SetModelViewMatrix(MV), 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_EQ(RenderDepth(), viaStacks);
    for (GLenum eMatrix : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX})
    {
        float f[16];
        glGetFloatv(eMatrix, f);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(f[i], (i % 5 == 0) ? 1.0f : 0.0f);
    }
}

// Each call of the display pass's callbacks with the program current then.
std::string g_calls;
void RecordQuery(CIntObj* pObj, int iPass, int iUser)
{
    GLint iProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &iProgram);
    g_calls += iProgram == static_cast<GLint>(pObj->m_hRender) && iProgram != 0 ? "query+render " : "query ";
    DrawSquare(pObj, iPass, iUser);
}
void RecordCustom(CIntObj*, int)
{
    GLint iProgram = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &iProgram);
    g_calls += iProgram == 0 ? "custom+none " : "custom ";
}

TEST_F(Display, RenderRunsTheQueryCallbackWithTheRenderProgramThenTheCustomOne)
{
    const int kinds[] = {OUT_ATTR_RGBA, OUT_CUSTOM, LIST_END};
    ASSERT_EQ(m->SetOutputs(kinds), 0);
    ASSERT_EQ(m->SetInputBindings(SoupBindings()), 0);
    pObj->SetQueryCallbacks(RecordQuery, RecordCustom);
    g_calls.clear();
    ASSERT_EQ(m->Render(), 0);
    EXPECT_EQ(g_calls, "query+render custom+none ");
    const int kOnlyAttr[] = {OUT_ATTR_RGBA, LIST_END};
    ASSERT_EQ(m->SetOutputs(kOnlyAttr), 0);
    g_calls.clear();
    ASSERT_EQ(m->Render(), 0);
    EXPECT_EQ(g_calls, "query+render ") << "no custom stage without OUT_CUSTOM";
}

// Colour of window pixel (x, row from the top).
void Pixel(int x, int yTop, float* rgb)
{
    glReadBuffer(GL_BACK);
    glReadPixels(x, kW - 1 - yTop, 1, 1, GL_RGB, GL_FLOAT, rgb);
}

// Overlay of a vertex map of side 2: a 52 x 52 square at the top-left
// corner, texel (0, 0) in its top-left quarter; the first target exactly
// over the region's pixels, row 0 of the target at the region's bottom.
TEST_F(Display, OverlayShowsThePositionMapAndTheRegionInPlace)
{
    // The square (0.1, 0.1) .. (0.9, 0.9): four distinct colours in the
    // map's four texels; its left edge x = 0.1 lies at column 310.39.
    static const float kMapped[4][3] = {{0.9f, 0.1f, 0}, {0.1f, 0.9f, 0}, {0.9f, 0.9f, 0}, {0.1f, 0.1f, 0}};
    g_pSquare = kMapped;
    ASSERT_EQ(pObj->SetVertices(&kMapped[0][0], nullptr, nullptr, 4), 0);
    static const int kMappedTris[6] = {3, 0, 2, 3, 2, 1};
    g_pTris = kMappedTris;
    ASSERT_EQ(pObj->SetTriangles(kMappedTris, 2), 0);
    ASSERT_EQ(pObj->m_iVtMapSize, 2);
    ASSERT_EQ(m->SetRegion(300, 250, 319, 259), 0); // straddles the left edge
    ASSERT_EQ(m->RunQuery(), 0);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    // A depth test that passes nothing, and texturing with GL_MODULATE by a
    // black colour: the overlay sets its own state, then gives these back.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glEnable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 0);
    m->DrawDebugOverlay();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint iDepthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &iDepthFunc);
    EXPECT_EQ(iDepthFunc, GL_NEVER);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);

    const struct
    {
        int x, y;
        float r, g, b;
    } kExpect[] = {{0, 0, 0.9f, 0.1f, 0},
                   {25, 25, 0.9f, 0.1f, 0},
                   {26, 0, 0.1f, 0.9f, 0},
                   {51, 25, 0.1f, 0.9f, 0},
                   {0, 26, 0.9f, 0.9f, 0},
                   {25, 51, 0.9f, 0.9f, 0},
                   {51, 51, 0.1f, 0.1f, 0},
                   {52, 10, 0.5f, 0.5f, 0.5f},
                   {10, 52, 0.5f, 0.5f, 0.5f},
                   {299, 255, 0.5f, 0.5f, 0.5f},
                   {320, 255, 0.5f, 0.5f, 0.5f},
                   {310, 249, 0.5f, 0.5f, 0.5f},
                   {310, 260, 0.5f, 0.5f, 0.5f},
                   // Inside the region: black left of the square's edge, white (the
                   // texture coordinate 1, 1, 1, 1) right of it.
                   {300, 250, 0, 0, 0},
                   {309, 259, 0, 0, 0},
                   {310, 250, 1, 1, 1},
                   {319, 259, 1, 1, 1}};
    for (const auto& e : kExpect)
    {
        float rgb[3];
        Pixel(e.x, e.y, rgb);
        EXPECT_NEAR(rgb[0], e.r, 0.01f) << "pixel (" << e.x << ", " << e.y << ")";
        EXPECT_NEAR(rgb[1], e.g, 0.01f) << "pixel (" << e.x << ", " << e.y << ")";
        EXPECT_NEAR(rgb[2], e.b, 0.01f) << "pixel (" << e.x << ", " << e.y << ")";
    }
}
} // namespace
