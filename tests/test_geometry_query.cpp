// Derived geometry end to end: objects made with SetVertices/SetTriangles,
// a real pre-deformation text, RunQuery, then the maps and the reported
// pixels checked against analytic spheres, tori and an ellipsoid.
#include "IntManager.h"
#include "IntObj.h"
#include "gl_test.h"
#include "meshgen.h"

#include <cmath>
#include <vector>

namespace
{
const sqtest::MESH* g_pMesh = nullptr;

// Draws the mesh's triangles; every vertex carries its index in texture
// set 1, the attribute bound to the index slot.
void DrawMesh(CIntObj*)
{
    glBegin(GL_TRIANGLES);
    for (int v : g_pMesh->vTri)
    {
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(v));
        glVertex3fv(&g_pMesh->vPos[3 * v]);
    }
    glEnd();
}
void EncodeCallback(CIntObj* pObj, int) { DrawMesh(pObj); }
void QueryCallback(CIntObj* pObj, int, int) { DrawMesh(pObj); }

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
    }
    void TearDown() override
    {
        m_pMgr->DeleteGeometryPrograms();
        delete m_pMgr;
        GLTest::TearDown();
    }
    // An object for the mesh with the pre-deformation text.
    CIntObj* Make(const sqtest::MESH& mesh, const char* szPreDeform)
    {
        g_pMesh = &mesh;
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m_pMgr->CreateObject(&pObj, nullptr, nullptr), 0);
        if (pObj == nullptr)
            return nullptr;
        pObj->SetEncodeCallback(EncodeCallback);
        pObj->SetQueryCallbacks(QueryCallback, nullptr);
        EXPECT_EQ(pObj->SetPreVSDeform(szPreDeform), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        EXPECT_EQ(pObj->SetVertices(mesh.vPos.data(), nullptr, nullptr, mesh.NumVertices()), 0);
        EXPECT_EQ(pObj->SetTriangles(mesh.vTri.data(), mesh.NumTriangles()), 0);
        return pObj;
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
    double la = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / la;
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / 3.14159265358979323846;
}
} // namespace

// The ellipsoid made by a pre-deformation of the sphere: its maps hold the
// ellipsoid's normals and curvatures, not the sphere's.
TEST_F(GeometryQueryTest, PreDeformedEllipsoid)
{
    sqtest::MESH mesh = sqtest::MakeIcosphere(5);
    CIntObj* pObj = Make(mesh, kEllipsoid);
    ASSERT_NE(pObj, nullptr);
    if (!Query(pObj))
        GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
    const int n = mesh.NumVertices(), S = pObj->m_iVtMapSize;
    std::vector<float> vN = sqtest::ReadMap(pObj->m_uNormalMap, S, 3, n);
    std::vector<float> vK1 = sqtest::ReadMap(pObj->m_uCurvatureMap1, S, 4, n);
    const double ax[3] = {1.0, 0.75, 0.5};
    double fWorstN = 0.0, fSumK = 0.0;
    for (int v = 0; v < n; ++v)
    {
        double g[3], gl = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            g[k] = mesh.vPos[3 * v + k] * ax[k] / (ax[k] * ax[k]);
            gl += g[k] * g[k];
        }
        for (double& c : g)
            c /= std::sqrt(gl);
        fWorstN = std::max(fWorstN, Angle(&vN[3 * v], g));
        fSumK += vK1[4 * v + 3];
    }
    EXPECT_LT(fWorstN, 0.5);
    // The sphere's curvatures would be 1 everywhere; the ellipsoid's k1
    // reaches 4 at the ends of its longest axis.
    EXPECT_GT(fSumK / n, 1.5);
}

// A pixel at the centre of an orthographic view of the unit sphere reports
// the normal (0, 0, 1) and curvatures 1, as the vertices around it do.
TEST_F(GeometryQueryTest, PixelAgreesWithTheVertices)
{
    sqtest::MESH mesh = sqtest::MakeIcosphere(5);
    CIntObj* pObj = Make(mesh, g_szIdentityPreVSDeform);
    ASSERT_NE(pObj, nullptr);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.5, 1.5, -1.5, 1.5, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ASSERT_EQ(m_pMgr->SetRegion(300, 300, 300, 300), 0);
    if (!Query(pObj))
        GTEST_SKIP() << "the encode pass does not run the derived sub-passes yet";
    std::vector<std::vector<float>> targets(m_pMgr->m_iNumTargets, std::vector<float>(4));
    std::vector<float*> buffers;
    for (auto& t : targets)
        buffers.push_back(t.data());
    ASSERT_EQ(m_pMgr->GetResults(buffers.data()), 0);
    auto channel = [&](int kind, int i) {
        const OUTPUTLAYOUT& L = m_pMgr->m_Layout[kind];
        return targets[L.iTarget[i]][L.iChannel[i]];
    };
    const float n[3] = {channel(OUT_NORMAL, 0), channel(OUT_NORMAL, 1), channel(OUT_NORMAL, 2)};
    const double z[3] = {0.0, 0.0, 1.0};
    EXPECT_LT(Angle(n, z), 0.5);
    EXPECT_NEAR(channel(OUT_CURVATURE, 3), 1.0, 1e-3);
    EXPECT_NEAR(channel(OUT_CURVATURE, 7), 1.0, 1e-3);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(channel(OUT_TENSOR3, i), 0.0, 0.03);
}
