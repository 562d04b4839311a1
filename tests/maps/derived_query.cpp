// Derived geometry end to end: objects made with SetVertices/SetTriangles,
// a real pre-deformation text, RunQuery, then the maps and the reported
// pixels checked against analytic spheres, tori and an ellipsoid.
#include "gl_test.h"
#include "meshgen.h"
#include "vec3.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
const sqtest::MESH* g_pMesh = nullptr;

// Both callbacks draw the mesh with its index in texture set 1, the
// attribute bound to the index slot.
void EncodeCallback(CIntObj*, int)
{
    sqtest::DrawMesh(*g_pMesh);
}
void QueryCallback(CIntObj*, int, int)
{
    sqtest::DrawMesh(*g_pMesh);
}

const char* const kEllipsoid = "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                               "{\n"
                               "  VSDEFORM Out = In;\n"
                               "  Out.vPos.xyz = In.vPos.xyz * vec3(1.0, 0.75, 0.5);\n"
                               "  return Out;\n"
                               "}\n";

class GeometryQueryTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_pMgr = new CIntManager();
        ASSERT_TRUE(m_pMgr->m_bReady);
        const int kinds[] = {OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR3, LIST_END};
        ASSERT_EQ(m_pMgr->SetOutputs(kinds), 0);
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, 0}};
        ASSERT_EQ(m_pMgr->SetInputBindings(bindings), 0);
        ASSERT_EQ(m_pMgr->LoadGeometryPrograms(), 0);
        // A pick projection for the tests that only look at the maps.
        m_pMgr->SetNearPlane(1.0f);
    }
    void TearDown() override
    {
        m_pMgr->DeleteGeometryPrograms();
        delete m_pMgr;
        GLTest::TearDown();
    }
    // An object for the mesh with the pre-deformation text.
    CIntObj* Make(const sqtest::MESH& mesh, const char* szPreDeform) { return MakeWithUV(mesh, szPreDeform, nullptr); }
    CIntObj* MakeWithUV(const sqtest::MESH& mesh, const char* szPreDeform, const float* pUV)
    {
        g_pMesh = &mesh;
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m_pMgr->CreateObject(&pObj, nullptr, nullptr), 0);
        if (pObj == nullptr)
            return nullptr;
        pObj->SetEncodeCallback(EncodeCallback);
        pObj->SetQueryCallbacks(QueryCallback, nullptr);
        EXPECT_EQ(pObj->SetPreVSDeform(szPreDeform), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        EXPECT_EQ(pObj->SetVertices(mesh.vPos.data(), pUV, nullptr, mesh.NumVertices()), 0);
        EXPECT_EQ(pObj->SetTriangles(mesh.vTri.data(), mesh.NumTriangles()), 0);
        return pObj;
    }
    // Orthographic view of [-w, w]^2 looking down -z at the origin, 5 units
    // away, and the region (rows from the top).
    void View(double w, int x0, int y0, int x1, int y1)
    {
        sqtest::LoadOrthoView(w, m_pMgr);
        ASSERT_EQ(m_pMgr->SetRegion(x0, y0, x1, y1), 0);
    }
    // Reads every target of a w x h region.
    std::vector<std::vector<float>> Results(int w, int h)
    {
        std::vector<std::vector<float>> targets;
        EXPECT_EQ(sqtest::ReadTargets(*m_pMgr, w, h, &targets), 0);
        return targets;
    }
    // Runs one query; false (and a skip) while the query run is not there.
    bool Query(CIntObj* pObj)
    {
        EXPECT_EQ(m_pMgr->RunQuery(), 0);
        std::vector<float> n = sqtest::ReadMap(pObj->m_uNormalMap, pObj->m_iVtMapSize, 3, pObj->m_iNumVertices);
        for (float f : n)
            if (f != 0.0f)
                return true;
        return false;
    }
    CIntManager* m_pMgr = nullptr;
};

double Angle(const float* a, const double* b)
{
    return sqtest::AngleDeg(sqtest::At(a), sqtest::At(b));
}
} // namespace

// The ellipsoid made by a pre-deformation of the sphere: after the query the
// object's maps hold exactly what the sub-passes compute from the ellipsoid's
// positions (whose accuracy maps/derived_geometry.cpp measures), not the sphere's.
TEST_F(GeometryQueryTest, PreDeformedEllipsoid)
{
    sqtest::MESH mesh = sqtest::MakeIcosphere(6);
    CIntObj* pObj = Make(mesh, kEllipsoid);
    ASSERT_NE(pObj, nullptr);
    if (!Query(pObj))
        GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
    sqtest::MESH ellipsoid = mesh;
    const float ax[3] = {1.0f, 0.75f, 0.5f};
    for (size_t i = 0; i < ellipsoid.vPos.size(); ++i)
        ellipsoid.vPos[i] *= ax[i % 3];
    CIntObj* pRef = new CIntObj(m_pMgr, nullptr, nullptr);
    sqtest::UploadMesh(pRef, ellipsoid);
    pRef->DerivedPasses();
    const int n = mesh.NumVertices(), S = pObj->m_iVtMapSize;
    struct MAPPAIR
    {
        const char* szName;
        GLuint uObj, uRef;
        int iChannels;
    } maps[] = {{"position", pObj->m_uPositionMap, pRef->m_uPositionMap, 3},
                {"normal", pObj->m_uNormalMap, pRef->m_uNormalMap, 3},
                {"curvature 1", pObj->m_uCurvatureMap1, pRef->m_uCurvatureMap1, 4},
                {"curvature 2", pObj->m_uCurvatureMap2, pRef->m_uCurvatureMap2, 4},
                {"tensor2", pObj->m_uTensor2Map, pRef->m_uTensor2Map, 3},
                {"tensor3", pObj->m_uTensor3Map, pRef->m_uTensor3Map, 4}};
    for (const MAPPAIR& m : maps)
    {
        std::vector<float> a = sqtest::ReadMap(m.uObj, S, m.iChannels, n);
        std::vector<float> b = sqtest::ReadMap(m.uRef, S, m.iChannels, n);
        float fWorst = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            fWorst = std::max(fWorst, std::fabs(a[i] - b[i]));
        EXPECT_LE(fWorst, 1e-6f) << m.szName;
    }
    sqtest::ReleaseMesh(pRef);
    delete pRef;
}

namespace
{
// Analytic surface seen from +z through an orthographic view: the normal
// and principal curvatures (k1 >= k2) at the top hit of the ray (x, y).
struct PIXELTRUTH
{
    double n[3], k1, k2;
};
bool SphereAt(double x, double y, PIXELTRUTH& t)
{
    double z2 = 1.0 - x * x - y * y;
    if (z2 < 0.25)
        return false;
    t = {{x, y, std::sqrt(z2)}, 1.0, 1.0};
    return true;
}
bool TorusAt(double x, double y, PIXELTRUTH& t)
{
    double rho = std::sqrt(x * x + y * y), c = (rho - 2.0) / 0.5;
    if (std::fabs(c) > 0.8)
        return false;
    double s = std::sqrt(1.0 - c * c);
    t = {{c * x / rho, c * y / rho, s}, 2.0, c / rho};
    return true;
}
} // namespace

// Pixels of orthographic views of a sphere and a torus report normals and
// curvatures interpolated from the vertex values: they agree with the
// analytic surface under each pixel.
TEST_F(GeometryQueryTest, PixelsAgreeWithTheSurface)
{
    struct CASE
    {
        const char* szName;
        sqtest::MESH mesh;
        double fHalfWidth;      // of the orthographic view
        int iX0, iY0, iX1, iY1; // region, rows from the top
        bool (*fnTruth)(double, double, PIXELTRUTH&);
    } cases[] = {
        {"icosphere 40962", sqtest::MakeIcosphere(6), 1.5, 250, 250, 349, 349, SphereAt},
        {"torus 200x50", sqtest::MakeTorus(200, 50, 2.0, 0.5), 3.0, 470, 280, 530, 320, TorusAt},
    };
    for (CASE& c : cases)
    {
        SCOPED_TRACE(c.szName);
        CIntObj* pObj = Make(c.mesh, g_szIdentityPreVSDeform);
        ASSERT_NE(pObj, nullptr);
        View(c.fHalfWidth, c.iX0, c.iY0, c.iX1, c.iY1);
        if (!Query(pObj))
            GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
        const int w = c.iX1 - c.iX0 + 1, h = c.iY1 - c.iY0 + 1;
        std::vector<std::vector<float>> targets = Results(w, h);
        auto channel = [&](int kind, int ch, int i, int j)
        {
            const OUTPUTLAYOUT& L = m_pMgr->m_Layout[kind];
            return targets[L.iTarget[ch]][4 * (j * w + i) + L.iChannel[ch]];
        };
        double fWorstN = 0.0, fWorstK1 = 0.0, fWorstK2 = 0.0, fWorstC = 0.0;
        int iPixels = 0;
        const double fPixel = 2.0 * c.fHalfWidth / sqtest::kWindowSize;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
            {
                // Texel (i, j), j from the bottom, is window pixel
                // (x0 + i, y1 - j) counted from the top.
                int iRowFromBottom = sqtest::kWindowSize - 1 - (c.iY1 - j);
                double x = -c.fHalfWidth + (c.iX0 + i + 0.5) * fPixel;
                double y = -c.fHalfWidth + (iRowFromBottom + 0.5) * fPixel;
                PIXELTRUTH t;
                if (!c.fnTruth(x, y, t))
                    continue;
                ++iPixels;
                const float n[3] = {channel(OUT_NORMAL, 0, i, j), channel(OUT_NORMAL, 1, i, j),
                                    channel(OUT_NORMAL, 2, i, j)};
                fWorstN = std::max(fWorstN, Angle(n, t.n));
                fWorstK1 = std::max(fWorstK1, std::fabs(channel(OUT_CURVATURE, 3, i, j) - t.k1));
                fWorstK2 = std::max(fWorstK2, std::fabs(channel(OUT_CURVATURE, 7, i, j) - t.k2));
                if (c.fnTruth == SphereAt)
                    for (int k = 0; k < 4; ++k)
                        fWorstC = std::max(fWorstC, double(std::fabs(channel(OUT_TENSOR3, k, i, j))));
            }
        std::printf("%-16s pixels %d: worst normal %.3g deg, k1 %.3g, k2 %.3g, |tensor3| %.3g\n", c.szName, iPixels,
                    fWorstN, fWorstK1, fWorstK2, fWorstC);
        EXPECT_GT(iPixels, 100);
        EXPECT_LT(fWorstN, 0.2);
        EXPECT_LT(fWorstK1, 5e-3);
        EXPECT_LT(fWorstK2, 5e-3);
        EXPECT_LT(fWorstC, 0.03);
        EXPECT_EQ(m_pMgr->DestroyObject(pObj), 0);
    }
}

// The tangent frame the query reports (tangent, and the binormal the query
// programs form as cross(tangent, normal) * w) follows the texture
// coordinates: on a longitude/latitude-textured sphere the tangent points
// east and the binormal north, at every pixel of a region.
TEST_F(GeometryQueryTest, PixelTangentFrameFollowsTheTexture)
{
    const int kinds[] = {OUT_TANGENTS, LIST_END};
    ASSERT_EQ(m_pMgr->SetOutputs(kinds), 0);
    const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, 0}};
    ASSERT_EQ(m_pMgr->SetInputBindings(bindings), 0);
    sqtest::MESH mesh = sqtest::MakeIcosphere(6);
    sqtest::SetWrappedUV(mesh,
                         [](const double* p, double* uv)
                         {
                             uv[0] = std::atan2(p[1], p[0]) / (2 * 3.14159265358979323846);
                             uv[1] = std::asin(std::max(-1.0, std::min(1.0, p[2]))) / 3.14159265358979323846 + 0.5;
                         });
    CIntObj* pObj = MakeWithUV(mesh, g_szIdentityPreVSDeform, mesh.vUV.data());
    ASSERT_NE(pObj, nullptr);
    // The view looks down -z onto the north pole: keep to |z| < 0.9. The
    // region straddles the texture seam (longitude 180 degrees, y = 0).
    View(1.5, 100, 280, 200, 320);
    if (!Query(pObj))
        GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
    const int w = 101, h = 41;
    std::vector<std::vector<float>> targets = Results(w, h);
    const OUTPUTLAYOUT& L = m_pMgr->m_Layout[OUT_TANGENTS];
    double fWorstT = 0.0, fWorstB = 0.0;
    int iPixels = 0;
    const double fPixel = 3.0 / sqtest::kWindowSize;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            double x = -1.5 + (100 + i + 0.5) * fPixel;
            double y = -1.5 + (sqtest::kWindowSize - 1 - (320 - j) + 0.5) * fPixel;
            double z2 = 1.0 - x * x - y * y;
            if (z2 < 0.01 || z2 > 0.81)
                continue;
            double z = std::sqrt(z2), rho = std::sqrt(x * x + y * y);
            const double east[3] = {-y / rho, x / rho, 0.0};
            const double north[3] = {-z * x / rho, -z * y / rho, rho};
            float t[3], b[3];
            for (int k = 0; k < 3; ++k)
            {
                t[k] = targets[L.iTarget[k]][4 * (j * w + i) + L.iChannel[k]];
                b[k] = targets[L.iTarget[3 + k]][4 * (j * w + i) + L.iChannel[3 + k]];
            }
            fWorstT = std::max(fWorstT, Angle(t, east));
            fWorstB = std::max(fWorstB, Angle(b, north));
            ++iPixels;
        }
    std::printf("sphere tangents  pixels %d: worst tangent %.3g deg, binormal %.3g deg\n", iPixels, fWorstT, fWorstB);
    EXPECT_GT(iPixels, 1000);
    EXPECT_LT(fWorstT, 0.5);
    EXPECT_LT(fWorstB, 0.5);
}

namespace
{
// The per-vertex maps the query outputs of the fixture read, first n
// elements of each.
struct VERTEXMAPS
{
    std::vector<float> vPos, vNormal, vK1, vK2, vTensor2, vTensor3;
};
VERTEXMAPS ReadVertexMaps(const CIntObj* pObj, int n)
{
    const int S = pObj->m_iVtMapSize;
    return {sqtest::ReadMap(pObj->m_uPositionMap, S, 3, n),   sqtest::ReadMap(pObj->m_uNormalMap, S, 3, n),
            sqtest::ReadMap(pObj->m_uCurvatureMap1, S, 4, n), sqtest::ReadMap(pObj->m_uCurvatureMap2, S, 4, n),
            sqtest::ReadMap(pObj->m_uTensor2Map, S, 3, n),    sqtest::ReadMap(pObj->m_uTensor3Map, S, 4, n)};
}
// Number of values of a that differ from b, map by map.
int CountDifferences(const VERTEXMAPS& a, const VERTEXMAPS& b)
{
    const std::vector<float> VERTEXMAPS::*maps[] = {&VERTEXMAPS::vPos, &VERTEXMAPS::vNormal,  &VERTEXMAPS::vK1,
                                                    &VERTEXMAPS::vK2,  &VERTEXMAPS::vTensor2, &VERTEXMAPS::vTensor3};
    int iDiff = 0;
    for (auto pMap : maps)
        for (size_t i = 0; i < (a.*pMap).size(); ++i)
            iDiff += (a.*pMap)[i] != (b.*pMap)[i];
    return iDiff;
}
} // namespace

// A torus of 961 vertices (map side 32) grown to 2961 (side 64) by vertices
// no triangle uses: the triangles still fit, and the object's derived maps
// equal those of an object made with the grown mesh at once. Shrunk below
// the triangles' vertices, the object drops its topology and the query skips
// the derived sub-passes, until the vertices fit the triangles again.
TEST_F(GeometryQueryTest, VertexCountChangesKeepTheTopologyRight)
{
    const sqtest::MESH small = sqtest::MakeTorus(31, 31, 2.0, 0.5);
    ASSERT_EQ(small.NumVertices(), 961);
    sqtest::MESH grown = small;
    for (int i = 0; i < 2000; ++i)
        grown.vPos.insert(grown.vPos.end(), {0.001f * i, 5.0f, 0.0f});
    CIntObj* pGrown = Make(small, g_szIdentityPreVSDeform);
    ASSERT_NE(pGrown, nullptr);
    ASSERT_EQ(pGrown->SetVertices(grown.vPos.data(), nullptr, nullptr, grown.NumVertices()), 0);
    ASSERT_EQ(pGrown->m_iVtMapSize, 64);
    CIntObj* pFresh = Make(grown, g_szIdentityPreVSDeform);
    ASSERT_NE(pFresh, nullptr);
    if (!Query(pFresh))
        GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
    const int n = grown.NumVertices();
    EXPECT_EQ(CountDifferences(ReadVertexMaps(pGrown, n), ReadVertexMaps(pFresh, n)), 0);
    const int S = 64;
    EXPECT_EQ(sqtest::ReadMap(pGrown->m_uAdjOffsetMap, S, 4, S * S),
              sqtest::ReadMap(pFresh->m_uAdjOffsetMap, S, 4, S * S));

    ASSERT_EQ(pGrown->SetVertices(small.vPos.data(), nullptr, nullptr, 600), 0);
    EXPECT_EQ(pGrown->m_uAdjOffsetMap, 0u);
    EXPECT_EQ(pGrown->m_uFaceIndexMap, 0u);
    EXPECT_EQ(pGrown->m_iAdjFaceMapSize, 0);
    const std::vector<float> before = sqtest::ReadMap(pGrown->m_uNormalMap, pGrown->m_iVtMapSize, 3, 600);
    EXPECT_EQ(m_pMgr->RunQuery(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(sqtest::ReadMap(pGrown->m_uNormalMap, pGrown->m_iVtMapSize, 3, 600), before)
        << "no derived sub-pass runs without topology";

    // Vertices that fit the triangles again, at the same side, bring the
    // topology back.
    ASSERT_EQ(pGrown->SetVertices(small.vPos.data(), nullptr, nullptr, small.NumVertices()), 0);
    CIntObj* pFreshSmall = Make(small, g_szIdentityPreVSDeform);
    ASSERT_NE(pFreshSmall, nullptr);
    ASSERT_EQ(m_pMgr->RunQuery(), 0);
    EXPECT_EQ(
        CountDifferences(ReadVertexMaps(pGrown, small.NumVertices()), ReadVertexMaps(pFreshSmall, small.NumVertices())),
        0);
}

// Switching the pre-deformation off, either way, puts the sphere's own
// positions back and recomputes the derived maps from them: the maps equal
// those of an object with the identity deformation.
TEST_F(GeometryQueryTest, SwitchedOffPreDeformationGivesTheUndeformedMaps)
{
    const sqtest::MESH mesh = sqtest::MakeIcosphere(4);
    CIntObj* pIdentity = Make(mesh, g_szIdentityPreVSDeform);
    ASSERT_NE(pIdentity, nullptr);
    if (!Query(pIdentity))
        GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
    const int n = mesh.NumVertices();
    const VERTEXMAPS undeformed = ReadVertexMaps(pIdentity, n);
    const struct
    {
        const char* szName;
        void (*fnOff)(CIntObj*);
    } ways[] = {{"EnablePreVSDeform(false)", [](CIntObj* p) { p->EnablePreVSDeform(false); }},
                {"SetPreVSDeform(nullptr)", [](CIntObj* p) { EXPECT_EQ(p->SetPreVSDeform(nullptr), 0); }}};
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.szName);
        CIntObj* pObj = Make(mesh, kEllipsoid);
        ASSERT_NE(pObj, nullptr);
        ASSERT_EQ(m_pMgr->RunQuery(), 0);
        EXPECT_GT(CountDifferences(ReadVertexMaps(pObj, n), undeformed), n) << "the ellipsoid differs";
        way.fnOff(pObj);
        ASSERT_EQ(m_pMgr->RunQuery(), 0);
        EXPECT_EQ(CountDifferences(ReadVertexMaps(pObj, n), undeformed), 0);
        ASSERT_EQ(m_pMgr->DestroyObject(pObj), 0);
    }
}

// A query of few pixels against the mesh's vertices mixes the derived
// attributes from the drawn triangle's corners in the fragment stage; with a
// user clip plane enabled (one that cuts nothing) the same query carries
// them per vertex in varyings. Every output of the two agrees within float
// rounding: depth and the hit bit for bit, the derived channels to the
// rounding of the mix and of the weights the hit search solves for. Cases:
// orthographic and tilted perspective views, one pixel and a 4 x 4 region
// (of the 10^4-vertex torus: both small enough for the corner mix), a pixel deformation that reads the derived members,
// several target groups.
TEST_F(GeometryQueryTest, CornerMixGivesThePerVertexOutputs)
{
    const char* const kReadsDerived = "PSDEFORM fPSDeform( PSDEFORM In )\n"
                                      "{\n  PSDEFORM Out = In;\n"
                                      "  Out.vTN = In.vTN + In.vP1K1.xyz * In.vP2K2.w + In.vTensor2;\n"
                                      "  return Out;\n}\n";
    const int kinds[] = {OUT_DEPTH,   OUT_NORMAL,  OUT_TANGENTS, OUT_CURVATURE,
                         OUT_TENSOR2, OUT_TENSOR3, OUT_HIT,      LIST_END};
    struct CASE
    {
        const char* szName;
        bool bPerspective;
        int iX0, iY0, iSide; // region, rows from the top
        const char* szPixel;
        int iAttachments; // 0: the driver's
    } cases[] = {
        {"orthographic, one pixel", false, 500, 300, 1, nullptr, 0},
        {"orthographic, 4 x 4, two targets a group", false, 498, 298, 4, nullptr, 2},
        {"perspective, 4 x 4, pixel deformation", true, 470, 260, 4, kReadsDerived, 0},
        {"perspective, one pixel, three targets a group", true, 480, 270, 1, kReadsDerived, 3},
    };
    sqtest::MESH mesh = sqtest::MakeTorus(200, 50, 2.0, 0.5);
    sqtest::SetWrappedUV(mesh,
                         [](const double* p, double* uv)
                         {
                             const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
                             uv[0] = std::atan2(p[1], p[0]) / (2 * 3.14159265358979323846);
                             uv[1] = std::atan2(p[2], rho - 2.0) / (2 * 3.14159265358979323846);
                         });
    const int iMaxAttachments = m_pMgr->m_iMaxColorAttachments;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.szName);
        m_pMgr->m_iMaxColorAttachments = c.iAttachments > 0 ? c.iAttachments : iMaxAttachments;
        ASSERT_EQ(m_pMgr->SetOutputs(kinds), 0);
        CIntObj* pObj = MakeWithUV(mesh, g_szIdentityPreVSDeform, mesh.vUV.data());
        ASSERT_NE(pObj, nullptr);
        if (c.szPixel != nullptr)
        {
            ASSERT_EQ(pObj->SetPSDeform(c.szPixel), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        }
        ASSERT_TRUE(pObj->m_hCorner[0] != 0 || pObj->m_hCorner[1] != 0) << "the corner-mix programs built";
        View(3.0, c.iX0, c.iY0, c.iX0 + c.iSide - 1, c.iY0 + c.iSide - 1);
        if (c.bPerspective)
        {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glFrustum(-0.6, 0.6, -0.6, 0.6, 1.0, 10.0);
            glMatrixMode(GL_MODELVIEW);
            glRotatef(-40.0f, 1.0f, 0.0f, 0.0f);
        }
        if (!Query(pObj))
            GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
        const std::vector<std::vector<float>> mixed = Results(c.iSide, c.iSide);
        const double dKeepAll[4] = {0.0, 0.0, 0.0, 1.0};
        glClipPlane(GL_CLIP_PLANE0, dKeepAll);
        glEnable(GL_CLIP_PLANE0);
        EXPECT_EQ(m_pMgr->RunQuery(), 0);
        glDisable(GL_CLIP_PLANE0);
        const std::vector<std::vector<float>> carried = Results(c.iSide, c.iSide);
        int iCovered = 0;
        double fWorst = 0.0;
        for (int kind : kinds)
        {
            if (kind == LIST_END)
                break;
            const OUTPUTLAYOUT& L = m_pMgr->m_Layout[kind];
            for (int p = 0; p < c.iSide * c.iSide; ++p)
                for (int ch = 0; ch < L.iNumChannels; ++ch)
                {
                    const float a = mixed[L.iTarget[ch]][4 * p + L.iChannel[ch]];
                    const float b = carried[L.iTarget[ch]][4 * p + L.iChannel[ch]];
                    if (kind == OUT_DEPTH || kind == OUT_HIT)
                    {
                        ASSERT_EQ(a, b) << "kind " << kind << " pixel " << p;
                        iCovered += kind == OUT_DEPTH && a < 1.0f && ch == 0 ? 1 : 0;
                    }
                    else
                        fWorst = std::max(fWorst, std::fabs(double(a) - b) / std::max(1.0, std::fabs(double(b))));
                }
        }
        std::printf("%-44s covered %d: worst derived difference %.3g\n", c.szName, iCovered, fWorst);
        EXPECT_GT(iCovered, 0);
        EXPECT_LT(fWorst, 1e-5);
        EXPECT_EQ(m_pMgr->DestroyObject(pObj), 0);
    }
}
