// Set-up in any order: every order and repetition of the configuration calls
// gives the same results on a sphere, checked against its analytic depth,
// normal and curvature; and the refusals of calls made with no context
// current or with a region outside the view.
#include "gl_context.h"
#include "gl_test.h"
#include "meshgen.h"
#include "vec3.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
const sqtest::MESH& Sphere()
{
    static const sqtest::MESH mesh = sqtest::MakeIcosphere(4);
    return mesh;
}
void DrawSphere(CIntObj*, int)
{
    sqtest::DrawMesh(Sphere());
}
void DrawSphere(CIntObj*, int, int)
{
    sqtest::DrawMesh(Sphere());
}

const int kDerived[] = {OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, LIST_END};
const int kDepthOnly[] = {OUT_DEPTH, LIST_END};
// DrawMesh sends each vertex's index in texture set 1.
const INPUTBINDING kBindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, 0}};

// The view: orthographic over [-1.5, 1.5]^2, looking down -z from 5 units
// away (near 1, far 10); the region covers the sphere's middle.
const double kHalf = 1.5;
const int kX0 = 230, kY0 = 230, kX1 = 369, kY1 = 369;
const int kW = kX1 - kX0 + 1, kH = kY1 - kY0 + 1;

// One set-up step per letter: O outputs depth, normal and curvature; o depth
// alone; B the bindings; G LoadGeometryPrograms; C the object with its
// callbacks and the sphere; D the identity pre-deformation; P the identity
// pixel and post-deformations; R the planes and the region.
void Step(CIntManager& m, CIntObj*& pObj, char c)
{
    SCOPED_TRACE(std::string("step ") + c);
    switch (c)
    {
    case 'O':
        ASSERT_EQ(m.SetOutputs(kDerived), 0);
        break;
    case 'o':
        ASSERT_EQ(m.SetOutputs(kDepthOnly), 0);
        break;
    case 'B':
        ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        break;
    case 'G':
        ASSERT_EQ(m.LoadGeometryPrograms(), 0);
        break;
    case 'C':
        ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        pObj->SetEncodeCallback(DrawSphere);
        pObj->SetQueryCallbacks(DrawSphere, nullptr);
        ASSERT_EQ(pObj->SetVertices(Sphere().vPos.data(), nullptr, nullptr, Sphere().NumVertices()), 0);
        ASSERT_EQ(pObj->SetTriangles(Sphere().vTri.data(), Sphere().NumTriangles()), 0);
        break;
    case 'D':
        ASSERT_EQ(pObj->SetPreVSDeform(g_szIdentityPreVSDeform), 0);
        break;
    case 'P':
        ASSERT_EQ(pObj->SetPSDeform(g_szIdentityPSDeform), 0);
        ASSERT_EQ(pObj->SetPostVSDeform(g_szIdentityPostVSDeform), 0);
        break;
    case 'R':
        sqtest::LoadOrthoView(kHalf);
        m.SetNearPlane(1.0f);
        m.SetFarPlane(10.0f);
        ASSERT_EQ(m.SetRegion(kX0, kY0, kX1, kY1), 0);
        break;
    default:
        FAIL() << "no step " << c;
    }
}

std::vector<std::vector<float>> Query(CIntManager& m)
{
    std::vector<std::vector<float>> results;
    EXPECT_EQ(m.RunQuery(), 0);
    EXPECT_EQ(m.GetResults(results), 0);
    return results;
}

double AngleDegrees(const float* a, const double* b)
{
    return sqtest::AngleDeg(sqtest::At(a), sqtest::At(b));
}

// The largest differences from the unit sphere over the region's pixels
// that lie well inside the silhouette (their count in iPixels).
struct ERRORS
{
    int iPixels = 0;
    double fDepth = 0.0, fNormal = 0.0, fK1 = 0.0, fK2 = 0.0;
};

ERRORS AgainstTheSphere(const CIntManager& m, const std::vector<std::vector<float>>& r)
{
    ERRORS e;
    auto at = [&](int kind, int ch, int i, int j)
    {
        const OUTPUTLAYOUT& L = m.m_Layout[kind];
        return r[L.iTarget[ch]][4 * (j * kW + i) + L.iChannel[ch]];
    };
    const double fPixel = 2.0 * kHalf / sqtest::kWindowSize;
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i)
        {
            // Texel row j (from the bottom) is window row kY1 - j (from the top).
            const double x = -kHalf + (kX0 + i + 0.5) * fPixel;
            const double y = -kHalf + (sqtest::kWindowSize - 1 - (kY1 - j) + 0.5) * fPixel;
            if (x * x + y * y > 0.85 * 0.85)
                continue;
            const double z = std::sqrt(1.0 - x * x - y * y);
            const double n[3] = {x, y, z};
            const float fNormal[3] = {at(OUT_NORMAL, 0, i, j), at(OUT_NORMAL, 1, i, j), at(OUT_NORMAL, 2, i, j)};
            ++e.iPixels;
            // Orthographic: window depth is (distance - near) / (far - near).
            e.fDepth = std::max(e.fDepth, std::fabs(at(OUT_DEPTH, 0, i, j) - (5.0 - z - 1.0) / 9.0));
            e.fNormal = std::max(e.fNormal, AngleDegrees(fNormal, n));
            e.fK1 = std::max(e.fK1, std::fabs(at(OUT_CURVATURE, 3, i, j) - 1.0));
            e.fK2 = std::max(e.fK2, std::fabs(at(OUT_CURVATURE, 7, i, j) - 1.0));
        }
    return e;
}

using SetupOrder = GLTest;

// Every order and repetition of the set-up calls, with the query's own
// steps last, gives the results of the documented order bit for bit, and
// those are the sphere's. "OBGCD" is the documented order; an object
// without a pre-deformation reports as with the identity.
TEST_F(SetupOrder, EveryOrderGivesTheSameResults)
{
    const struct
    {
        const char* szName;
        const char* szSteps;
    } kOrders[] = {
        {"documented order", "OBGCD"},
        {"bindings before outputs", "BOCD"},
        {"object and deformation first", "CDBO"},
        {"deformation before bindings, outputs last", "CDOB"},
        {"every call twice", "OOBBGGCDD"},
        {"derived kinds added later by SetOutputs alone", "oBCDO"},
        {"outputs changed and changed back", "OBCDoO"},
        {"geometry programs first, bindings last", "GOCDB"},
        {"every deformation before the bindings", "CPDOB"},
        {"no pre-deformation", "OBC"},
        {"no pre-deformation, outputs last", "BCO"},
    };
    std::vector<std::vector<float>> reference;
    for (const auto& order : kOrders)
    {
        SCOPED_TRACE(order.szName);
        CIntManager m;
        ASSERT_TRUE(m.m_bReady);
        CIntObj* pObj = nullptr;
        for (const char* p = order.szSteps; *p != '\0'; ++p)
            ASSERT_NO_FATAL_FAILURE(Step(m, pObj, *p));
        ASSERT_NO_FATAL_FAILURE(Step(m, pObj, 'R'));
        const std::vector<std::vector<float>> results = Query(m);
        const ERRORS e = AgainstTheSphere(m, results);
        std::printf("%-48s pixels %d: depth %.2g, normal %.3g deg, k1 %.3g, k2 %.3g\n", order.szName, e.iPixels,
                    e.fDepth, e.fNormal, e.fK1, e.fK2);
        EXPECT_GT(e.iPixels, 10000);
        EXPECT_LT(e.fDepth, 2e-4);
        EXPECT_LT(e.fNormal, 0.1);
        EXPECT_LT(e.fK1, 1e-3);
        EXPECT_LT(e.fK2, 1e-3);
        if (reference.empty())
            reference = results;
        else
            EXPECT_TRUE(results == reference) << "differs from the documented order";
        // A second query gives the same again.
        EXPECT_TRUE(Query(m) == results);
    }
}

// A region that shares no pixel with the viewport is refused and the last
// region stays; one that reaches into it by a single pixel is clamped.
TEST_F(SetupOrder, RegionOutsideTheViewportIsRefused)
{
    CIntManager m;
    ASSERT_EQ(m.SetOutputs(kDepthOnly), 0);
    // Viewport columns 100 .. 299, rows 0 .. 199 counted from its top edge.
    glViewport(100, 100, 200, 200);
    ASSERT_EQ(m.SetRegion(150, 50, 160, 60), 0);
    const struct
    {
        int x0, y0, x1, y1, iResult, e[4];
    } kCases[] = {
        {0, 50, 99, 60, -4, {150, 50, 160, 60}},      // left of the view
        {300, 50, 400, 60, -4, {150, 50, 160, 60}},   // right of it
        {150, -20, 160, -1, -4, {150, 50, 160, 60}},  // above it
        {150, 200, 160, 250, -4, {150, 50, 160, 60}}, // below it
        {300, 0, 0, 0, -4, {150, 50, 160, 60}},       // inverted: collapses to column 300
        {0, 50, 100, 60, 0, {100, 50, 100, 60}},      // one column inside
        {299, 199, 900, 900, 0, {299, 199, 299, 199}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.x0) + ", " + std::to_string(c.y0) + ", " + std::to_string(c.x1) + ", " +
                     std::to_string(c.y1));
        const float fBefore = m.m_fPickProjection[0];
        EXPECT_EQ(m.SetRegion(c.x0, c.y0, c.x1, c.y1), c.iResult);
        int r[4] = {-1, -1, -1, -1};
        m.GetRegion(&r[0], &r[1], &r[2], &r[3]);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(c.e, c.e + 4));
        if (c.iResult != 0)
        {
            EXPECT_EQ(m.m_fPickProjection[0], fBefore) << "the pick projection stays";
        }
    }
    glViewport(100, 100, 0, 0);
    EXPECT_EQ(m.SetRegion(100, 0, 100, 0), -4) << "an empty viewport has no pixel";
}

// With no context current, every call that would make OpenGL calls
// returns -10 and changes nothing (the void ones do nothing); once the
// context is current again everything works as before.
TEST_F(SetupOrder, CallsWithoutACurrentContextAreRefused)
{
    CIntManager m;
    CIntObj* pObj = nullptr;
    for (char c : std::string("OBGCDR"))
        ASSERT_NO_FATAL_FAILURE(Step(m, pObj, c));
    const std::vector<std::vector<float>> before = Query(m);
    const float fNear = m.m_fNear;
    const float fPick = m.m_fPickProjection[0];
    const GLhandleARB hGroup = pObj->m_hGroups[0];
    const GLuint uPositions = pObj->m_uPositionMap;
    std::vector<float> buffer(static_cast<size_t>(kW) * kH * 4 * 4);
    float* pBuffers[16] = {};
    for (int t = 0; t < m.m_iNumTargets; ++t)
        pBuffers[t] = buffer.data() + static_cast<size_t>(t) * kW * kH * 4;
    const float fValue = 1.0f;
    const std::vector<std::pair<const char*, std::function<int()>>> kCalls = {
        {"RunQuery", [&] { return m.RunQuery(); }},
        {"SetRegion", [&] { return m.SetRegion(0, 0, 10, 10); }},
        {"SetProjectionMatrix", [&] { return m.SetProjectionMatrix(nullptr); }},
        {"SetOutputs", [&] { return m.SetOutputs(kDepthOnly); }},
        {"SetInputBindings", [&] { return m.SetInputBindings(kBindings); }},
        {"CreateObject", [&] { return m.CreateObject(&pObj, nullptr, nullptr); }},
        {"DestroyObject", [&] { return m.DestroyObject(pObj); }},
        {"GetResults", [&] { return m.GetResults(pBuffers); }},
        {"RequestResults", [&] { return m.RequestResults(); }},
        {"TryGetResults", [&] { return m.TryGetResults(pBuffers); }},
        {"LoadGeometryPrograms", [&] { return m.LoadGeometryPrograms(); }},
        {"DeleteGeometryPrograms", [&] { return m.DeleteGeometryPrograms(); }},
        {"Render", [&] { return m.Render(); }},
        {"CreateTargets", [&] { return m.CreateTargets(); }},
        {"DeleteTargets", [&] { return m.DeleteTargets(); }},
        {"SetVertices",
         [&] { return pObj->SetVertices(Sphere().vPos.data(), nullptr, nullptr, Sphere().NumVertices()); }},
        {"SetTriangles", [&] { return pObj->SetTriangles(Sphere().vTri.data(), Sphere().NumTriangles()); }},
        {"SetPreVSDeform", [&] { return pObj->SetPreVSDeform(nullptr); }},
        {"SetPSDeform", [&] { return pObj->SetPSDeform(g_szIdentityPSDeform); }},
        {"SetPostVSDeform", [&] { return pObj->SetPostVSDeform(g_szIdentityPostVSDeform); }},
        {"BuildPrograms", [&] { return pObj->BuildPrograms(); }},
        {"ReleasePrograms", [&] { return pObj->ReleasePrograms(); }},
        {"SetDeformParameter", [&] { return pObj->SetDeformParameter("g_fScale", 1, 1, &fValue); }},
        {"SetDeformTexture", [&] { return pObj->SetDeformTexture("g_sMap", 1u); }},
        {"ApplyDeformation", [&] { return pObj->ApplyDeformation(hGroup); }},
        {"CreateAttributeMaps", [&] { return pObj->CreateAttributeMaps(); }},
        {"ReleaseAttributeMaps", [&] { return pObj->ReleaseAttributeMaps(); }},
        {"EncodeTopology", [&] { return pObj->EncodeTopology(); }},
        {"DeriveTopologyMaps", [&] { return pObj->DeriveTopologyMaps(); }},
        {"ReleaseTopologyMaps", [&] { return pObj->ReleaseTopologyMaps(); }},
        {"EncodePass", [&] { return pObj->EncodePass(); }},
        {"QueryPass", [&] { return pObj->QueryPass(); }},
        {"object Render", [&] { return pObj->Render(); }},
        {"UpdateDeformation", [&] { return pObj->UpdateDeformation(); }},
    };
    {
        sqtest::CNoContextScope none;
        ASSERT_TRUE(none.Released());
        for (const auto& call : kCalls)
            EXPECT_EQ(call.second(), -10) << call.first;
        m.SetNearPlane(2.0f);
        m.SetFarPlane(20.0f);
        m.DrawDebugOverlay();
        pObj->EnableSinglePassDeform(true);
        pObj->EnableSinglePassDeform(false);
        EXPECT_EQ(CIntObj::GetMaxDeformTextures(), 0);
    }
    EXPECT_EQ(m.m_fNear, fNear);
    EXPECT_EQ(m.m_fPickProjection[0], fPick);
    EXPECT_EQ(m.GetObjectCount(), 1);
    EXPECT_EQ(pObj->m_hGroups[0], hGroup);
    EXPECT_EQ(pObj->m_uPositionMap, uPositions);
    EXPECT_EQ(pObj->m_szPSDeform, nullptr);
    EXPECT_TRUE(Query(m) == before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A deformation text that does not build leaves the previous one in force,
// whether it comes before or after the bindings: the query then reports as
// before, and no later configuration call trips over the bad text.
TEST_F(SetupOrder, ABadDeformationTextChangesNothing)
{
    const char* const kBad = "VSDEFORM fPreVSDeform( VSDEFORM In ) { return sq_undeclared; }\n";
    CIntManager m;
    CIntObj* pObj = nullptr;
    for (char c : std::string("OBCDR"))
        ASSERT_NO_FATAL_FAILURE(Step(m, pObj, c));
    const std::vector<std::vector<float>> before = Query(m);
    EXPECT_EQ(pObj->SetPreVSDeform(kBad), -1);
    EXPECT_EQ(pObj->SetPSDeform("PSDEFORM fPSDeform( PSDEFORM In ) { return sq_undeclared; }\n"), -1);
    EXPECT_EQ(pObj->m_szPSDeform, nullptr);
    EXPECT_TRUE(Query(m) == before);
    ASSERT_EQ(m.SetOutputs(kDerived), 0) << "the bad texts were not kept";
    ASSERT_EQ(m.SetInputBindings(kBindings), 0);
    EXPECT_TRUE(Query(m) == before);

    // Before the bindings a text waits unbuilt; the bindings then fail on it
    // and change nothing, and the query refuses the object it cannot draw.
    CIntManager m2;
    CIntObj* pObj2 = nullptr;
    for (char c : std::string("OCR"))
        ASSERT_NO_FATAL_FAILURE(Step(m2, pObj2, c));
    EXPECT_EQ(pObj2->SetPreVSDeform(kBad), 0);
    EXPECT_EQ(m2.SetInputBindings(kBindings), -1);
    EXPECT_NE(pObj2->m_szBuildLog, nullptr);
    EXPECT_EQ(m2.m_pBindings, nullptr);
    EXPECT_EQ(m2.RunQuery(), -7);
    ASSERT_EQ(pObj2->SetPreVSDeform(g_szIdentityPreVSDeform), 0);
    ASSERT_EQ(m2.SetInputBindings(kBindings), 0);
    EXPECT_TRUE(Query(m2) == before);
}
} // namespace
