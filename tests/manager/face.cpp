// The C++ face: objects owned by their manager, std::function callbacks
// routed to the right object, results read by kind, channel and window
// pixel, and results sized by the library.
#include "gl_test.h"
#include "scoped_dir.h"
#include <surfquery/surfquery.hpp>

#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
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

// The manager's accessors: 1 + 2 + 4 channels fill two targets, every channel
// of a chosen kind has a place of its own in them, and a kind not chosen or
// outside the kinds has none.
TEST_F(Face, AccessorsReportReadinessAndTheOutputLayout)
{
    EXPECT_TRUE(m->ready());
    EXPECT_STREQ(m->geometryLog(), "");
    EXPECT_EQ(m->targetCount(), 2);
    const struct
    {
        int iKind;
        bool bEnabled;
        int iChannels;
    } kCases[] = {{OUT_DEPTH, true, 1},
                  {OUT_ATTR_RG, true, 2},
                  {OUT_ATTR_RGBA, true, 4},
                  {OUT_NORMAL, false, 0},
                  {OUT_CUSTOM, false, 0}};
    std::set<int> places; // 4 * target + channel
    for (const auto& c : kCases)
    {
        const OUTPUTLAYOUT* pLayout = m->layout(c.iKind);
        ASSERT_NE(pLayout, nullptr) << c.iKind;
        EXPECT_EQ(pLayout->bEnabled, c.bEnabled) << c.iKind;
        if (!pLayout->bEnabled)
            continue;
        EXPECT_EQ(pLayout->iNumChannels, c.iChannels) << c.iKind;
        for (int i = 0; i < pLayout->iNumChannels; ++i)
        {
            EXPECT_TRUE(pLayout->iTarget[i] >= 0 && pLayout->iTarget[i] < m->targetCount()) << c.iKind;
            EXPECT_TRUE(pLayout->iChannel[i] >= 0 && pLayout->iChannel[i] < 4) << c.iKind;
            EXPECT_TRUE(places.insert(4 * pLayout->iTarget[i] + pLayout->iChannel[i]).second) << c.iKind;
        }
    }
    EXPECT_EQ(m->layout(-1), nullptr);
    EXPECT_EQ(m->layout(OUT_NUM_KINDS), nullptr);
    ASSERT_EQ(m->setOutputs({OUT_DEPTH, OUT_ATTR_RG, OUT_ATTR_RGBA, OUT_NORMAL}), 0);
    EXPECT_EQ(m->targetCount(), 3);
    ASSERT_TRUE(m->layout(OUT_NORMAL)->bEnabled);
    EXPECT_EQ(m->layout(OUT_NORMAL)->iNumChannels, 3);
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

// ---- the codes each forwarder's comment states -----------------------------

// Every failure code of each forwarder: those of the call beneath (as its
// header documents them) that the face can meet, -10 for every one that
// makes OpenGL calls, and the face's own checks.
// The key is the forwarder's declaration as it opens in surfquery.hpp.
const std::map<std::string, std::set<int>> kFaceCodes = {
    {"int setVertices(const float*", {-1, -2, -3, -10}},
    {"int setVertices(const std::vector<float>&", {-1, -2, -3, -10}},
    {"int setTriangles(const int*", {-1, -2, -3, -10}},
    {"int setTriangles(const std::vector<int>&", {-1, -2, -3, -10}},
    {"int setPreVSDeform(", {-1, -2, -10}},
    {"int setPostVSDeform(", {-1, -2, -10}},
    {"int setPSDeform(", {-1, -2, -10}},
    {"int setDeformParameter(const char* szName, int iComponents, int iCount", {-1, -2, -3, -4, -10}},
    {"int setDeformParameter(const char* szName, float", {-1, -2, -3, -4, -10}},
    {"int setDeformParameter(const char* szName, int iComponents, const std::vector", {-1, -2, -3, -4, -10}},
    {"int setDeformTexture(", {-1, -2, -3, -4, -10}},
    {"int applyDeformation(", {-1, -2, -10}},
    {"int updateDeformation(", {-3, -5, -10}},
    {"int setOutputs(std::initializer_list", {-1, -2, -3, -4, -10}},
    {"int setInputBindings(std::initializer_list", {-1, -10}},
    {"int loadGeometryPrograms(", {-1, -10}},
    {"int createObject(", {-2, -3, -4, -10}},
    {"int destroyObject(", {-2, -3, -4, -10}},
    {"int objectCount(", {-1}},
    {"int setRegion(", {-2, -3, -4, -10}},
    {"int setWindowHeight(", {-1}},
    {"int runQuery(", {-3, -4, -5, -6, -7, -8, -10}},
    {"int getResults(", {-2, -3, -10}}, // GetResults' -1 (null buffers) cannot happen: the face sizes them
    {"int requestResults(", {-2, -10}},
    {"int tryGetResults(", {-1, -2, -3, -10}},
    {"int render(", {-3, -4, -10}},
};

// The negative numbers in the /// lines right above the declaration that
// opens with sDecl in text; {1} when there is no such declaration.
std::set<int> CommentCodes(const std::string& text, const std::string& sDecl)
{
    const size_t iDecl = text.find(sDecl);
    if (iDecl == std::string::npos)
        return {1};
    std::string comment;
    for (size_t iEnd = text.rfind('\n', iDecl); iEnd != std::string::npos && iEnd > 0;)
    {
        const size_t iStart = text.rfind('\n', iEnd - 1);
        const std::string line = text.substr(iStart + 1, iEnd - iStart - 1);
        if (line.find_first_not_of(' ') == std::string::npos || line.compare(line.find_first_not_of(' '), 3, "///"))
            break;
        comment = line + "\n" + comment;
        iEnd = iStart;
    }
    // A code is a - right before a digit and after no name, bracket or ^; "-a
    // .. -b" names the codes from -a to -b.
    std::set<int> codes;
    int iRangeFrom = 0;
    for (size_t i = 1; i + 1 < comment.size(); ++i)
    {
        if (comment[i] != '-' || !std::isdigit(static_cast<unsigned char>(comment[i + 1])) ||
            std::isalnum(static_cast<unsigned char>(comment[i - 1])) || comment[i - 1] == ')' || comment[i - 1] == '^')
        {
            if (comment[i] != ' ' && comment[i] != '.' && !std::isdigit(static_cast<unsigned char>(comment[i])))
                iRangeFrom = 0;
            continue;
        }
        const int iCode = -std::atoi(&comment[i + 1]);
        const bool bRangeEnd = iRangeFrom != 0 && i >= 4 && comment.compare(i - 4, 4, " .. ") == 0;
        for (int k = bRangeEnd ? iRangeFrom : iCode; k >= iCode; --k)
            codes.insert(k);
        iRangeFrom = iCode;
    }
    return codes;
}

TEST(FaceComments, EachForwarderStatesTheCodesOfItsCall)
{
    const std::string text = sqtest::ReadFileText(SQ_SOURCE_DIR "/include/surfquery/surfquery.hpp");
    ASSERT_FALSE(text.empty());
    for (const auto& [decl, codes] : kFaceCodes)
        EXPECT_EQ(CommentCodes(text, decl), codes) << decl;
}

// One failing state of a forwarder: the face's call, and the call beneath in
// the same state (null where the face refuses before calling it). A failure
// changes nothing, so both see the same state.
struct FAILING
{
    std::string decl, state;
    std::function<int()> face, call;
};

// "" when the face answers with a code its comment states, the same as the
// call beneath; else what differs.
std::string Check(const FAILING& F)
{
    const int iFace = F.face();
    const int iCall = F.call ? F.call() : iFace;
    const auto it = kFaceCodes.find(F.decl);
    std::string problem;
    if (it == kFaceCodes.end() || it->second.count(iFace) == 0)
        problem += " the face's " + std::to_string(iFace) + " is not in its comment;";
    if (iCall != iFace)
        problem += " the call beneath gives " + std::to_string(iCall) + ";";
    return problem.empty() ? "" : F.decl + " (" + F.state + "):" + problem + "\n";
}

const char* const kBadPreVS = "VSDEFORM fPreVSDeform( VSDEFORM In ) { return 1; }\n";
const char* const kBadPS = "PSDEFORM fPSDeform( PSDEFORM In ) { return 1; }\n";
const char* const kBadPostVS = "PSDEFORM fPostVSDeform( PSDEFORM In ) { return 1; }\n";

// Every failing state a ready manager reaches through public calls: each
// forwarder answers with a code its comment states, the one of its call.
TEST_F(Face, EachFailureAnswersACodeItsCommentStates)
{
    int iCalls = 0;
    surfquery::Object* pObj = AddQuad({0, 0, 10, 10}, &iCalls);
    ASSERT_NE(pObj, nullptr);
    CIntObj& o = pObj->raw();
    CIntManager& c = m->raw();
    // A folder whose GLSL files do not compile, for the builds that read them.
    sqtest::ScopedDir broken;
    for (const char* szFile : {"facetbn.glsl", "facen.glsl", "rendervs.glsl"})
        broken.Write(szFile, "not GLSL\n");
    const std::string sBroken = broken.Dir().string();
    auto Broken = [&](const std::function<int()>& fn)
    {
        return [&, fn]
        {
            c.SetShaderDirectory(sBroken.c_str());
            const int iResult = fn();
            c.SetShaderDirectory(nullptr);
            return iResult;
        };
    };
    // A manager with no pick projection yet, and one with no index slot.
    surfquery::Manager fresh, noIndex;
    ASSERT_EQ(noIndex.setOutputs({OUT_DEPTH}), 0);
    ASSERT_EQ(noIndex.setInputBindings({{ATTR_TEXCOORD0, 0}}), 0);
    surfquery::Object* pNoIndex = nullptr;
    ASSERT_EQ(noIndex.createObject(&pNoIndex), 0);
    const int kNormal[] = {OUT_NORMAL, LIST_END}, kDepth[] = {OUT_DEPTH, LIST_END};
    const INPUTBINDING kNoPair[] = {{LIST_END, LIST_END}};
    const int kBadIndex[] = {0, 1, 4};
    const float f = 1.0f;
    float* pNull[16] = {};
    surfquery::Results r;

    const FAILING kStates[] = {
        {"int setVertices(const float*", "null positions",
         [&] { return pObj->setVertices(nullptr, nullptr, nullptr, 4); },
         [&] { return o.SetVertices(nullptr, nullptr, nullptr, 4); }},
        {"int setVertices(const std::vector<float>&", "11 floats",
         [&] { return pObj->setVertices(std::vector<float>(11)); }, nullptr},
        {"int setTriangles(const int*", "an index past the vertices", [&] { return pObj->setTriangles(kBadIndex, 1); },
         [&] { return o.SetTriangles(kBadIndex, 1); }},
        {"int setTriangles(const std::vector<int>&", "2 indices",
         [&] {
             return pObj->setTriangles(std::vector<int>{0, 1});
         },
         nullptr},
        {"int setPreVSDeform(", "a text that does not compile", [&] { return pObj->setPreVSDeform(kBadPreVS); },
         [&] { return o.SetPreVSDeform(kBadPreVS); }},
        {"int setPreVSDeform(", "no attribute on the index slot",
         [&] { return pNoIndex->setPreVSDeform(g_szIdentityPreVSDeform); },
         [&] { return pNoIndex->raw().SetPreVSDeform(g_szIdentityPreVSDeform); }},
        {"int setPostVSDeform(", "a text that does not compile", [&] { return pObj->setPostVSDeform(kBadPostVS); },
         [&] { return o.SetPostVSDeform(kBadPostVS); }},
        {"int setPSDeform(", "a text that does not compile", [&] { return pObj->setPSDeform(kBadPS); },
         [&] { return o.SetPSDeform(kBadPS); }},
        {"int setDeformParameter(const char* szName, int iComponents, int iCount", "null name",
         [&] { return pObj->setDeformParameter(nullptr, 1, 1, &f); },
         [&] { return o.SetDeformParameter(nullptr, 1, 1, &f); }},
        {"int setDeformParameter(const char* szName, float", "null name",
         [&] { return pObj->setDeformParameter(nullptr, 1.0f); },
         [&] { return o.SetDeformParameter(nullptr, 1, 1, &f); }},
        {"int setDeformParameter(const char* szName, int iComponents, const std::vector", "5 floats for vec2s",
         [&] { return pObj->setDeformParameter("u", 2, std::vector<float>(5)); }, nullptr},
        {"int setDeformTexture(", "null name", [&] { return pObj->setDeformTexture(nullptr, 0); },
         [&] { return o.SetDeformTexture(nullptr, 0); }},
        {"int applyDeformation(", "no program", [&] { return pObj->applyDeformation(0); },
         [&] { return o.ApplyDeformation(0); }},
        {"int setOutputs(std::initializer_list", "geometry programs that do not compile",
         Broken([&] { return m->setOutputs({OUT_NORMAL}); }), Broken([&] { return c.SetOutputs(kNormal); })},
        {"int setOutputs(std::initializer_list", "a render program that does not compile",
         Broken([&] { return m->setOutputs({OUT_DEPTH}); }), Broken([&] { return c.SetOutputs(kDepth); })},
        {"int setInputBindings(std::initializer_list", "no pair", [&] { return m->setInputBindings({}); },
         [&] { return c.SetInputBindings(kNoPair); }},
        {"int loadGeometryPrograms(", "files that do not compile", Broken([&] { return m->loadGeometryPrograms(); }),
         Broken([&] { return c.LoadGeometryPrograms(); })},
        {"int createObject(", "nowhere to put it", [&] { return m->createObject(nullptr); },
         [&] { return c.CreateObject(nullptr, nullptr, nullptr); }},
        {"int destroyObject(", "not an object", [&] { return m->destroyObject(nullptr); },
         [&] { return c.DestroyObject(nullptr); }},
        {"int setWindowHeight(", "a negative height", [&] { return m->setWindowHeight(-1); },
         [&] { return c.SetWindowHeight(-1); }},
        {"int runQuery(", "no pick projection", [&] { return fresh.runQuery(); },
         [&] { return fresh.raw().RunQuery(); }},
        {"int tryGetResults(", "no request", [&] { return m->tryGetResults(r); },
         [&] { return c.TryGetResults(pNull); }},
    };
    for (const FAILING& F : kStates)
        EXPECT_EQ(Check(F), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A derived kind chosen with the geometry programs deleted, and a clip
    // control that is not the default.
    surfquery::Manager derived;
    ASSERT_EQ(derived.setOutputs({OUT_NORMAL}), 0);
    ASSERT_EQ(derived.setInputBindings({{ATTR_TEXCOORD1, 1}}), 0);
    derived.setNearPlane(1);
    derived.raw().DeleteGeometryPrograms();
    EXPECT_EQ(Check({"int runQuery(", "geometry programs deleted", [&] { return derived.runQuery(); },
                     [&] { return derived.raw().RunQuery(); }}),
              "");
    glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    EXPECT_EQ(Check({"int runQuery(", "clip control upper left", [&] { return m->runQuery(); },
                     [&] { return c.RunQuery(); }}),
              "");
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A manager whose capability check failed: every forwarder answers with its
// not-ready code, the one its comment states. Runs in a child process, whose
// driver lacks fragment shaders.
TEST(FaceNotReady, EachForwarderAnswersTheNotReadyCodeItsCommentStates)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = []
    {
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_shader", 1);
        if (!sqtest::EnsureContext())
            std::exit(100);
        std::string problems;
        {
            surfquery::Manager m;
            if (m.ready())
                std::exit(101);
            CIntManager& c = m.raw();
            surfquery::Object* pObj = nullptr;
            CIntObj* pRaw = nullptr;
            float* pBuffers[16] = {};
            surfquery::Results r;
            const int kDepth[] = {OUT_DEPTH, LIST_END};
            const INPUTBINDING kIndex[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, LIST_END}};
            const FAILING kStates[] = {
                {"int setOutputs(std::initializer_list", "", [&] { return m.setOutputs({OUT_DEPTH}); },
                 [&] { return c.SetOutputs(kDepth); }},
                {"int setInputBindings(std::initializer_list", "",
                 [&] {
                     return m.setInputBindings({{ATTR_TEXCOORD1, 1}});
                 },
                 [&] { return c.SetInputBindings(kIndex); }},
                {"int createObject(", "", [&] { return m.createObject(&pObj); },
                 [&] { return c.CreateObject(&pRaw, nullptr, nullptr); }},
                {"int destroyObject(", "", [&] { return m.destroyObject(nullptr); },
                 [&] { return c.DestroyObject(nullptr); }},
                {"int objectCount(", "", [&] { return m.objectCount(); }, [&] { return c.GetObjectCount(); }},
                {"int setRegion(", "", [&] { return m.setRegion(0, 0, 1, 1); },
                 [&] { return c.SetRegion(0, 0, 1, 1); }},
                {"int runQuery(", "", [&] { return m.runQuery(); }, [&] { return c.RunQuery(); }},
                {"int getResults(", "", [&] { return m.getResults(r); }, [&] { return c.GetResults(pBuffers); }},
                {"int requestResults(", "", [&] { return m.requestResults(); }, [&] { return c.RequestResults(); }},
                {"int tryGetResults(", "", [&] { return m.tryGetResults(r); },
                 [&] { return c.TryGetResults(pBuffers); }},
                {"int render(", "", [&] { return m.render(); }, [&] { return c.Render(); }},
            };
            for (const FAILING& F : kStates)
                problems += Check(F);
        }
        std::fputs(problems.c_str(), stderr);
        std::exit(problems.empty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
} // namespace
