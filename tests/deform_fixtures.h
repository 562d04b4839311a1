// Test fixtures of the deformation-parameter tests: a manager with one
// mesh object at a time, an open tube and the GLSL bend that makes it a
// torus piece from one parameter.
#ifndef SURFQUERY_TESTS_DEFORM_FIXTURES_H
#define SURFQUERY_TESTS_DEFORM_FIXTURES_H

#include "gl_test.h"
#include "meshgen.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <cmath>

namespace sqtest
{
constexpr double kPi = 3.14159265358979323846;

// A straight open tube of radius r along x, x in [-L/2, L/2]: column i at
// x_i, ring vertex j at angle 2 pi j / iRing around the axis; triangles
// counter-clockwise seen from outside.
inline sqtest::MESH MakeTube(int iColumns, int iRing, double L, double r)
{
    sqtest::MESH m;
    for (int i = 0; i < iColumns; ++i)
        for (int j = 0; j < iRing; ++j)
        {
            const double x = -0.5 * L + L * i / (iColumns - 1), ph = 2 * kPi * j / iRing;
            m.vPos.insert(m.vPos.end(), {float(x), float(r * std::cos(ph)), float(r * std::sin(ph))});
        }
    auto id = [&](int i, int j) { return i * iRing + j % iRing; };
    for (int i = 0; i + 1 < iColumns; ++i)
        for (int j = 0; j < iRing; ++j)
            m.vTri.insert(m.vTri.end(),
                          {id(i, j), id(i, j + 1), id(i + 1, j), id(i, j + 1), id(i + 1, j + 1), id(i + 1, j)});
    return m;
}

// Bends the tube around the circle of radius g_fBendRadius about the z axis:
// axis position x goes to the angle x / R0, the cross-section's y to the
// radius R0 - y. The result is a piece of the torus of radii R0 and r.
const char* const kBend = "uniform float g_fBendRadius;\n"
                          "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                          "{\n"
                          "  VSDEFORM Out = In;\n"
                          "  float fAngle = In.vPos.x / g_fBendRadius;\n"
                          "  float fRadial = g_fBendRadius - In.vPos.y;\n"
                          "  Out.vPos.xyz = vec3(fRadial * cos(fAngle), fRadial * sin(fAngle), In.vPos.z);\n"
                          "  return Out;\n"
                          "}\n";

/// The mesh the callbacks of DeformTest's objects draw.
inline const MESH* g_pDrawnMesh = nullptr;
inline void DrawnMeshEncode(CIntObj*, int)
{
    DrawMesh(*g_pDrawnMesh);
}
inline void DrawnMeshQuery(CIntObj*, int, int)
{
    DrawMesh(*g_pDrawnMesh);
}

/// A manager made by StartManager (geometry programs loaded, a one-pixel
/// region set), deleted after the test.
class DeformTest : public GLTest
{
protected:
    void StartManager(const int* piKinds, const INPUTBINDING* pBindings)
    {
        GLTest::SetUp();
        m_pMgr = new CIntManager();
        ASSERT_TRUE(m_pMgr->m_bReady);
        ASSERT_EQ(m_pMgr->SetOutputs(piKinds), 0);
        ASSERT_EQ(m_pMgr->SetInputBindings(pBindings), 0);
        ASSERT_EQ(m_pMgr->LoadGeometryPrograms(), 0);
        // A pick projection, so that a query runs before a test places its
        // own camera and region.
        m_pMgr->SetNearPlane(1.0f);
        m_pMgr->SetFarPlane(10.0f);
        ASSERT_EQ(m_pMgr->SetRegion(300, 300, 300, 300), 0);
    }
    void TearDown() override
    {
        if (m_pMgr != nullptr)
            m_pMgr->DeleteGeometryPrograms();
        delete m_pMgr;
        GLTest::TearDown();
    }
    /// An object whose callbacks draw mesh (which must outlive the query),
    /// with the pre-deformation text, its vertices (and texture coordinates
    /// when the mesh has them) and triangles.
    CIntObj* Make(const MESH& mesh, const char* szPreDeform)
    {
        g_pDrawnMesh = &mesh;
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m_pMgr->CreateObject(&pObj, nullptr, nullptr), 0);
        if (pObj == nullptr)
            return nullptr;
        pObj->SetEncodeCallback(DrawnMeshEncode);
        pObj->SetQueryCallbacks(DrawnMeshQuery, nullptr);
        EXPECT_EQ(pObj->SetPreVSDeform(szPreDeform), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        EXPECT_EQ(pObj->SetVertices(mesh.vPos.data(), mesh.vUV.empty() ? nullptr : mesh.vUV.data(), nullptr,
                                    mesh.NumVertices()),
                  0);
        EXPECT_EQ(pObj->SetTriangles(mesh.vTri.data(), mesh.NumTriangles()), 0);
        return pObj;
    }
    CIntManager* m_pMgr = nullptr;
};
} // namespace sqtest

#endif
