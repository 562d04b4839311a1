// The C++ face: objects owned by their manager, std::function callbacks
// routed to the right object, results read by kind, channel and window
// pixel, and results sized by the library.
#include "gl_test.h"
#include <surfquery/surfquery.hpp>

#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kW = sqtest::kWindowSize;

// An axis-aligned quad in window pixels under the pixel camera below:
// object (x, y) is OpenGL window position (x, y), bottom-up. Attributes per
// vertex: texture set 0 = (2x, 3y) (slot 0), set 1 = the index (slot 1);
// the position is bound to slot 2. At window pixel (px, py), rows from the
// top, the position is therefore (px + 0.5, kW - py - 0.5).
struct Quad
{
    float x0, y0, x1, y1; // bottom-up window coordinates of the corners
    std::vector<float> Positions() const { return {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0}; }
    void Draw() const
    {
        const std::vector<float> p = Positions();
        glBegin(GL_TRIANGLES);
        for (int i : {0, 1, 2, 0, 2, 3})
        {
            glMultiTexCoord2f(GL_TEXTURE0, 2 * p[3 * i], 3 * p[3 * i + 1]);
            glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(i));
            glVertex3fv(&p[3 * i]);
        }
        glEnd();
    }
    // Rows from the top, inclusive: the pixels whose centres it covers.
    bool Covers(int px, int py) const
    {
        const float cx = px + 0.5f, cy = kW - py - 0.5f;
        return cx > x0 && cx < x1 && cy > y0 && cy < y1;
    }
};
const std::vector<int> kQuadTriangles = {0, 1, 2, 0, 2, 3};

// Orthographic, one unit per window pixel, the quads at distance 5.
void LoadPixelCamera(surfquery::Manager& m)
{
    glViewport(0, 0, kW, kW);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kW, 1, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -5);
    m.setNearPlane(1);
    m.setFarPlane(20);
}
const float kDepth = 4.0f / 19.0f; // (5 - near) / (far - near)

class Face : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m = std::make_unique<surfquery::Manager>();
        ASSERT_TRUE(m->ready());
        // 1 + 2 + 4 channels: the RGBA attribute straddles the two targets.
        ASSERT_EQ(m->setOutputs({OUT_DEPTH, OUT_ATTR_RG, OUT_ATTR_RGBA}), 0);
        ASSERT_EQ(m->setInputBindings({{ATTR_TEXCOORD0, 0}, {ATTR_TEXCOORD1, 1}, {ATTR_POSITION, 2}}), 0);
        LoadPixelCamera(*m);
    }
    void TearDown() override
    {
        m.reset();
        GLTest::TearDown();
    }
    // An object drawing q through its query callback, counting the calls.
    surfquery::Object* AddQuad(const Quad& q, int* pCalls)
    {
        surfquery::Object* pObj = nullptr;
        EXPECT_EQ(m->createObject(&pObj), 0);
        if (pObj == nullptr)
            return nullptr;
        EXPECT_EQ(pObj->setVertices(q.Positions()), 0);
        EXPECT_EQ(pObj->setTriangles(kQuadTriangles), 0);
        pObj->setQueryCallback(
            [q, pCalls](surfquery::Object&)
            {
                ++*pCalls;
                q.Draw();
            });
        return pObj;
    }
    surfquery::Results Query(int x0, int y0, int x1, int y1)
    {
        surfquery::Results r;
        EXPECT_EQ(m->setRegion(x0, y0, x1, y1), 0);
        EXPECT_EQ(m->runQuery(), 0);
        EXPECT_EQ(m->getResults(r), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return r;
    }
    std::unique_ptr<surfquery::Manager> m;
};

// Every pixel of a non-square region, half on the quad: covered pixels read
// the attribute the window shows there, the others 0, in every channel.
TEST_F(Face, ResultsAreReadByKindChannelAndWindowPixel)
{
    const Quad q{100, 380, 124, 392}; // rows 208 .. 219 from the top
    int iCalls = 0;
    ASSERT_NE(AddQuad(q, &iCalls), nullptr);
    const surfquery::Results r = Query(90, 200, 130, 215);
    ASSERT_EQ(r.width(), 41);
    ASSERT_EQ(r.height(), 16);
    EXPECT_EQ(r.x0(), 90);
    EXPECT_EQ(r.y0(), 200);
    EXPECT_EQ(r.targetCount(), 2);
    EXPECT_EQ(r.channels(OUT_ATTR_RGBA), 4);
    int iCovered = 0;
    for (int y = 200; y <= 215; ++y)
        for (int x = 90; x <= 130; ++x)
        {
            const bool bIn = q.Covers(x, y);
            iCovered += bIn;
            const float px = x + 0.5f, py = kW - y - 0.5f;
            const float want[7] = {kDepth, 2 * px, 3 * py, px, py, 0, 1};
            const float got[7] = {r.at(OUT_DEPTH, 0, x, y),     r.at(OUT_ATTR_RG, 0, x, y),
                                  r.at(OUT_ATTR_RG, 1, x, y),   r.at(OUT_ATTR_RGBA, 0, x, y),
                                  r.at(OUT_ATTR_RGBA, 1, x, y), r.at(OUT_ATTR_RGBA, 2, x, y),
                                  r.at(OUT_ATTR_RGBA, 3, x, y)};
            for (int c = 0; c < 7; ++c)
                ASSERT_NEAR(got[c], bIn ? want[c] : 0.0f, 2e-3f) << "channel " << c << " at (" << x << ", " << y << ")";
        }
    EXPECT_EQ(iCovered, 24 * 8);
    EXPECT_EQ(iCalls, 1) << "one target group: one query draw";
}

// The camera through setProjectionMatrix and setModelViewMatrix, the stacks
// at identity, gives what the stacks give; a singular matrix is refused.
TEST_F(Face, TheCameraThroughTheMatricesGivesWhatTheStacksGive)
{
    const Quad q{100, 380, 124, 392};
    int iCalls = 0;
    surfquery::Object* pObj = AddQuad(q, &iCalls);
    ASSERT_NE(pObj, nullptr);
    const surfquery::Results viaStacks = Query(90, 200, 130, 215);
    float P[16], MV[16];
    glGetFloatv(GL_PROJECTION_MATRIX, P);
    glGetFloatv(GL_MODELVIEW_MATRIX, MV);
    const float kSingular[16] = {};
    EXPECT_EQ(m->setProjectionMatrix(kSingular), -1);
    EXPECT_EQ(pObj->setModelViewMatrix(kSingular), -1);
    ASSERT_EQ(m->setProjectionMatrix(P), 0);
    ASSERT_EQ(pObj->setModelViewMatrix(MV), 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const surfquery::Results viaMatrices = Query(90, 200, 130, 215);
    int iCovered = 0;
    for (int y = 200; y <= 215; ++y)
        for (int x = 90; x <= 130; ++x)
        {
            iCovered += viaMatrices.at(OUT_ATTR_RGBA, 3, x, y) != 0.0f;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(viaMatrices.at(OUT_ATTR_RGBA, c, x, y), viaStacks.at(OUT_ATTR_RGBA, c, x, y));
            EXPECT_EQ(viaMatrices.at(OUT_DEPTH, 0, x, y), viaStacks.at(OUT_DEPTH, 0, x, y));
        }
    EXPECT_EQ(iCovered, 24 * 8);
}

// Reads that do not name a value of the results: NaN, nothing out of bounds.
TEST_F(Face, ReadsOutsideTheResultsAreNaN)
{
    int iCalls = 0;
    ASSERT_NE(AddQuad({0, 0, 600, 600}, &iCalls), nullptr);
    const surfquery::Results r = Query(10, 20, 13, 21);
    ASSERT_FALSE(std::isnan(r.at(OUT_ATTR_RGBA, 3, 10, 20)));
    const struct
    {
        int iKind, iChannel, x, y;
    } kBad[] = {{OUT_NORMAL, 0, 10, 20},
                {OUT_CUSTOM, 0, 10, 20},
                {OUT_ATTR_RG, 2, 10, 20},
                {OUT_DEPTH, -1, 10, 20},
                {-1, 0, 10, 20},
                {OUT_NUM_KINDS, 0, 10, 20},
                {OUT_ATTR_RGBA, 0, 9, 20},
                {OUT_ATTR_RGBA, 0, 14, 20},
                {OUT_ATTR_RGBA, 0, 10, 19},
                {OUT_ATTR_RGBA, 0, 10, 22}};
    for (const auto& b : kBad)
        EXPECT_TRUE(std::isnan(r.at(b.iKind, b.iChannel, b.x, b.y)))
            << "kind " << b.iKind << " channel " << b.iChannel << " at (" << b.x << ", " << b.y << ")";
    EXPECT_EQ(r.target(2), nullptr);
    EXPECT_EQ(r.target(-1), nullptr);
    const surfquery::Results empty;
    EXPECT_TRUE(std::isnan(empty.at(OUT_DEPTH, 0, 0, 0)));
}

// The results follow the region (clamped to the viewport) and the outputs,
// whatever size they had before.
TEST_F(Face, ResultsAreSizedByTheLibrary)
{
    int iCalls = 0;
    const Quad q{0, 0, 600, 600};
    ASSERT_NE(AddQuad(q, &iCalls), nullptr);
    surfquery::Results r;
    const struct
    {
        int x0, y0, x1, y1; // asked for
        int cx, cy, cw, ch; // got: corner and size after clamping
        bool bAlsoNormal;   // outputs: + OUT_NORMAL (three targets)
    } kCases[] = {{300, 300, 300, 300, 300, 300, 1, 1, false},
                  {590, 580, 620, 610, 590, 580, 10, 20, false},
                  {-5, -7, 3, 2, 0, 0, 4, 3, false},
                  {10, 10, 73, 41, 10, 10, 64, 32, true},
                  {5, 6, 5, 6, 5, 6, 1, 1, false}};
    for (const auto& c : kCases)
    {
        ASSERT_EQ(m->setOutputs(c.bAlsoNormal ? std::vector<int>{OUT_DEPTH, OUT_ATTR_RG, OUT_ATTR_RGBA, OUT_NORMAL}
                                              : std::vector<int>{OUT_DEPTH, OUT_ATTR_RG, OUT_ATTR_RGBA}),
                  0);
        ASSERT_EQ(m->setInputBindings({{ATTR_TEXCOORD0, 0}, {ATTR_TEXCOORD1, 1}, {ATTR_POSITION, 2}}), 0);
        ASSERT_EQ(m->setRegion(c.x0, c.y0, c.x1, c.y1), 0);
        ASSERT_EQ(m->runQuery(), 0);
        ASSERT_EQ(m->getResults(r), 0);
        EXPECT_EQ(r.x0(), c.cx);
        EXPECT_EQ(r.y0(), c.cy);
        EXPECT_EQ(r.width(), c.cw);
        EXPECT_EQ(r.height(), c.ch);
        EXPECT_EQ(r.targetCount(), c.bAlsoNormal ? 3 : 2);
        EXPECT_EQ(r.channels(OUT_NORMAL), c.bAlsoNormal ? 3 : 0);
        // The far corner of the region reads its own pixel.
        const int x = c.cx + c.cw - 1, y = c.cy + c.ch - 1;
        EXPECT_NEAR(r.at(OUT_ATTR_RGBA, 0, x, y), x + 0.5f, 1e-3f);
        EXPECT_NEAR(r.at(OUT_ATTR_RGBA, 1, x, y), kW - y - 0.5f, 1e-3f);
    }
    // The non-blocking read sizes its results the same way.
    ASSERT_EQ(m->setRegion(40, 50, 47, 53), 0);
    ASSERT_EQ(m->runQuery(), 0);
    ASSERT_EQ(m->requestResults(), 0);
    int iGot = 0;
    for (int i = 0; i < 2000 && iGot == 0; ++i)
    {
        iGot = m->tryGetResults(r);
        if (iGot == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(iGot, 1);
    EXPECT_EQ(r.width(), 8);
    EXPECT_EQ(r.height(), 4);
    EXPECT_NEAR(r.at(OUT_ATTR_RGBA, 1, 47, 53), kW - 53.5f, 1e-3f);
    EXPECT_EQ(m->tryGetResults(r), -1) << "nothing pending any more";
}

// A view in the lower half of the window: results are still read by window
// rows counted from the window's top.
TEST_F(Face, ResultsOfALowerViewAreReadByWindowRows)
{
    int iCalls = 0;
    const Quad q{100, 100, 140, 140};
    ASSERT_NE(AddQuad(q, &iCalls), nullptr);
    glViewport(0, 0, kW, kW / 2);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kW / 2, 1, 20);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(m->setWindowHeight(-1), -1);
    ASSERT_EQ(m->setWindowHeight(kW), 0);
    const surfquery::Results r = Query(90, 450, 150, 509); // rows from the top
    EXPECT_EQ(r.y0(), 450);
    EXPECT_EQ(r.height(), 60);
    for (int y : {455, 461, 470, 499, 500})
        for (int x : {99, 100, 120, 139, 140})
        {
            const bool bIn = q.Covers(x, y);
            EXPECT_NEAR(r.at(OUT_ATTR_RGBA, 0, x, y), bIn ? x + 0.5f : 0.0f, 1e-3f) << x << ", " << y;
            EXPECT_NEAR(r.at(OUT_ATTR_RGBA, 1, x, y), bIn ? kW - y - 0.5f : 0.0f, 1e-3f) << x << ", " << y;
        }
    EXPECT_EQ(m->setWindowHeight(0), 0);
}

// Each object's lambdas draw what they captured, through the user word,
// also after a destroyed object's slot is taken by a new one.
TEST_F(Face, CallbacksCaptureStateAndReachTheirOwnObject)
{
    const Quad qa{10, 10, 50, 50}, qb{100, 10, 150, 50}, qc{200, 10, 250, 50};
    int iCallsA = 0, iCallsB = 0, iCallsC = 0;
    surfquery::Object* pA = AddQuad(qa, &iCallsA);
    surfquery::Object* pB = AddQuad(qb, &iCallsB);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    // B is pre-deformed (identity): its encode callback runs once per query.
    int iEncodes = 0;
    pB->setEncodeCallback(
        [&iEncodes, qb](surfquery::Object& o)
        {
            ++iEncodes;
            EXPECT_EQ(o.vertexCount(), 4);
            qb.Draw();
        });
    ASSERT_EQ(pB->setPreVSDeform(g_szIdentityPreVSDeform), 0) << pB->buildLog();
    const int y = kW - 30; // a row through all three quads
    auto covered = [&](const surfquery::Results& r, int x) { return r.at(OUT_ATTR_RGBA, 3, x, y) == 1.0f; };
    surfquery::Results r = Query(0, y, 299, y);
    EXPECT_TRUE(covered(r, 30) && covered(r, 120));
    EXPECT_FALSE(covered(r, 220));
    EXPECT_EQ(iCallsA, 1);
    EXPECT_EQ(iCallsB, 1);
    EXPECT_EQ(iEncodes, 1);

    ASSERT_EQ(m->destroyObject(pA), 0);
    surfquery::Object* pC = AddQuad(qc, &iCallsC);
    ASSERT_NE(pC, nullptr);
    EXPECT_EQ(pC->raw().m_iUserWord, 0) << "the freed slot is taken again";
    r = Query(0, y, 299, y);
    EXPECT_FALSE(covered(r, 30)) << "the destroyed object's lambda still draws";
    EXPECT_TRUE(covered(r, 120) && covered(r, 220));
    EXPECT_EQ(iCallsA, 1);
    EXPECT_EQ(iCallsC, 1);
    EXPECT_EQ(iEncodes, 2);

    // An empty function removes the callback: B is no longer drawn.
    pB->setQueryCallback({});
    EXPECT_EQ(pB->raw().m_pfnQuery, nullptr);
    r = Query(0, y, 299, y);
    EXPECT_FALSE(covered(r, 120));
    EXPECT_EQ(iCallsB, 2);
}

// The custom callback draws the OUT_CUSTOM target with what it captured.
TEST_F(Face, CustomCallbackFillsTheCustomTarget)
{
    ASSERT_EQ(m->setOutputs({OUT_ATTR_RGBA, OUT_CUSTOM}), 0);
    ASSERT_EQ(m->setInputBindings({{ATTR_TEXCOORD1, 1}, {ATTR_POSITION, 2}}), 0);
    int iCalls = 0;
    const Quad q{0, 0, 300, 600};
    surfquery::Object* pObj = AddQuad(q, &iCalls);
    ASSERT_NE(pObj, nullptr);
    const float kShade[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    pObj->setCustomCallback(
        [&kShade, q](surfquery::Object&)
        {
            glColor4fv(kShade);
            q.Draw();
        });
    const surfquery::Results r = Query(295, 100, 305, 100);
    ASSERT_EQ(r.channels(OUT_CUSTOM), 4);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_FLOAT_EQ(r.at(OUT_CUSTOM, c, 299, 100), kShade[c]);
        EXPECT_EQ(r.at(OUT_CUSTOM, c, 300, 100), 0.0f);
    }
}

// A parameter of the deformation text, set through the face between
// queries, moves what the query reports; a vector of the wrong size is
// refused before it reaches the object.
TEST_F(Face, DeformParametersReachTheQuery)
{
    int iCalls = 0;
    const Quad q{100, 100, 140, 140};
    surfquery::Object* pObj = AddQuad(q, &iCalls);
    ASSERT_NE(pObj, nullptr);
    pObj->setEncodeCallback([q](surfquery::Object&) { q.Draw(); });
    ASSERT_EQ(pObj->setPreVSDeform("uniform vec2 g_vShift;\n"
                                   "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                                   "  Out.vPos.xy += g_vShift;\n  return Out;\n}\n"),
              0)
        << pObj->buildLog();
    const int y = kW - 120;
    for (float fShift : {50.0f, -50.0f, 0.0f})
    {
        ASSERT_EQ(pObj->setDeformParameter("g_vShift", 2, std::vector<float>{fShift, 0.0f}), 0);
        const surfquery::Results r = Query(0, y, 299, y);
        for (int x : {70, 120, 170})
        {
            const bool bIn = x + 0.5f > 100 + fShift && x + 0.5f < 140 + fShift;
            EXPECT_NEAR(r.at(OUT_ATTR_RGBA, 0, x, y), bIn ? x + 0.5f : 0.0f, 1e-3f) << "shift " << fShift;
        }
    }
    EXPECT_EQ(pObj->setDeformParameter("g_vShift", 2, std::vector<float>{1.0f, 2.0f, 3.0f}), -1);
    EXPECT_EQ(pObj->setDeformParameter("g_vShift", 2, std::vector<float>{}), -1);
    EXPECT_EQ(pObj->setDeformParameter("g_vShift", 0, std::vector<float>{1.0f}), -1);
    EXPECT_EQ(pObj->setDeformParameter(nullptr, 1.0f), -1) << "from SetDeformParameter";
    EXPECT_EQ(pObj->setDeformTexture(nullptr, 0), -1) << "from SetDeformTexture";
    EXPECT_EQ(pObj->applyDeformation(0), -1) << "from ApplyDeformation";
}

// Objects, their callbacks and what the callbacks captured go with their
// owner: destroyObject takes one, the manager's destruction the rest.
TEST_F(Face, ObjectsAndTheirCapturesGoWithTheirOwner)
{
    auto token = std::make_shared<int>(0);
    surfquery::Object* pObjs[3] = {};
    for (surfquery::Object*& p : pObjs)
    {
        ASSERT_EQ(m->createObject(&p), 0);
        p->setEncodeCallback([token](surfquery::Object&) {});
        p->setQueryCallback([token](surfquery::Object&) {});
        p->setCustomCallback([token](surfquery::Object&) {});
    }
    EXPECT_EQ(token.use_count(), 1 + 9);
    EXPECT_EQ(m->objectCount(), 3);
    EXPECT_EQ(m->raw().GetObjectCount(), 3);
    ASSERT_EQ(m->destroyObject(pObjs[1]), 0);
    EXPECT_EQ(token.use_count(), 1 + 6);
    EXPECT_EQ(m->objectCount(), 2);
    EXPECT_EQ(m->raw().GetObjectCount(), 2);
    EXPECT_EQ(m->destroyObject(pObjs[1]), -3) << "already destroyed";
    EXPECT_EQ(m->destroyObject(nullptr), -3);
    {
        surfquery::Manager other;
        surfquery::Object* pOther = nullptr;
        ASSERT_EQ(other.createObject(&pOther), 0);
        EXPECT_EQ(m->destroyObject(pOther), -3) << "another manager's object";
        EXPECT_EQ(other.objectCount(), 1);
    }
    m.reset();
    EXPECT_EQ(token.use_count(), 1);
}

// Input the face checks itself, on top of the codes of the calls beneath.
TEST_F(Face, MisshapenInputIsRefusedAndChangesNothing)
{
    int iCalls = 0;
    surfquery::Object* pObj = AddQuad({0, 0, 10, 10}, &iCalls);
    ASSERT_NE(pObj, nullptr);
    const std::vector<float> four(12, 0.0f);
    EXPECT_EQ(pObj->setVertices(std::vector<float>(11, 0.0f)), -1);
    EXPECT_EQ(pObj->setVertices(four, std::vector<float>(6, 0.0f)), -1) << "texture coordinates for 3 of 4";
    EXPECT_EQ(pObj->setVertices(four, {}, std::vector<float>(9, 0.0f)), -1) << "normals for 3 of 4";
    EXPECT_EQ(pObj->setVertices(std::vector<float>{}), -1) << "no vertex (from SetVertices)";
    EXPECT_EQ(pObj->setTriangles(std::vector<int>{0, 1}), -1);
    EXPECT_EQ(pObj->setTriangles(std::vector<int>{0, 1, 4}), -1) << "index past the vertices (from SetTriangles)";
    EXPECT_EQ(pObj->vertexCount(), 4);
    EXPECT_EQ(pObj->triangleCount(), 2);
    EXPECT_EQ(pObj->setFitScale(-1.0f), -1) << "from SetFitScale";
    EXPECT_EQ(pObj->setFitScale(0.5f), 0);
    EXPECT_EQ(m->createObject(nullptr), -2) << "as CreateObject answers it";
    EXPECT_EQ(m->setInputBindings({}), -1);
    EXPECT_EQ(m->setInputBindings({{ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD1, 2}}), -1);
    EXPECT_STREQ(pObj->buildLog(), "");
    EXPECT_EQ(pObj->setPreVSDeform("VSDEFORM fPreVSDeform( VSDEFORM In ) { return 1; }\n"), -1);
    EXPECT_STRNE(pObj->buildLog(), "");
}
} // namespace
