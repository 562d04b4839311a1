// Deformation parameters and textures: a tube bent by one parameter into a
// torus piece, a displacement read from a texture, the pixel stage reading
// both, their error codes and a mistyped parameter.
#include "gl_test.h"
#include "meshgen.h"
#include "programs/DeformParameters.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const double kPi = 3.14159265358979323846;

const sqtest::MESH* g_pMesh = nullptr;

// Draws the mesh; every vertex carries its index in texture set 1 (the
// index slot) and its texture coordinate in set 0.
void DrawMesh(CIntObj*)
{
    glBegin(GL_TRIANGLES);
    for (int v : g_pMesh->vTri)
    {
        if (!g_pMesh->vUV.empty())
            glMultiTexCoord2fv(GL_TEXTURE0, &g_pMesh->vUV[2 * v]);
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(v));
        glVertex3fv(&g_pMesh->vPos[3 * v]);
    }
    glEnd();
}
void EncodeCallback(CIntObj* pObj, int)
{
    DrawMesh(pObj);
}
void QueryCallback(CIntObj* pObj, int, int)
{
    DrawMesh(pObj);
}

// A straight open tube of radius r along x, x in [-L/2, L/2]: column i at
// x_i, ring vertex j at angle 2 pi j / iRing around the axis; triangles
// counter-clockwise seen from outside.
sqtest::MESH MakeTube(int iColumns, int iRing, double L, double r)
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

struct V3
{
    double x, y, z;
};
double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 At(const std::vector<float>& v, int i, int c)
{
    return {v[c * i], v[c * i + 1], v[c * i + 2]};
}
double AngleDeg(V3 a, V3 b)
{
    const double c = Dot(a, b) / std::sqrt(Dot(a, a) * Dot(b, b));
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / kPi;
}

class DeformParamsTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_pMgr = new CIntManager();
        ASSERT_TRUE(m_pMgr->m_bReady);
        const int kinds[] = {OUT_ATTR_RGBA, OUT_NORMAL, OUT_CURVATURE, LIST_END};
        ASSERT_EQ(m_pMgr->SetOutputs(kinds), 0);
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
        ASSERT_EQ(m_pMgr->SetInputBindings(bindings), 0);
        ASSERT_EQ(m_pMgr->LoadGeometryPrograms(), 0);
    }
    void TearDown() override
    {
        m_pMgr->DeleteGeometryPrograms();
        delete m_pMgr;
        GLTest::TearDown();
    }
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
        EXPECT_EQ(pObj->SetVertices(mesh.vPos.data(), mesh.vUV.empty() ? nullptr : mesh.vUV.data(), nullptr,
                                    mesh.NumVertices()),
                  0);
        EXPECT_EQ(pObj->SetTriangles(mesh.vTri.data(), mesh.NumTriangles()), 0);
        return pObj;
    }
    CIntManager* m_pMgr = nullptr;
};

// Every handle of the object's programs, to show that nothing was rebuilt.
std::vector<GLhandleARB> Handles(const CIntObj* pObj)
{
    std::vector<GLhandleARB> h = {pObj->m_hPreDeform, pObj->m_hPreDeformStore, pObj->m_hRender};
    h.insert(h.end(), pObj->m_hGroups, pObj->m_hGroups + 16);
    return h;
}
} // namespace

// The tube bent around three radii set one after another between queries of
// one object: at every vertex away from the open ends the derived normal,
// k1 = 1/r, k2 = cos(phi) / (R0 + r cos(phi)) and the first principal
// direction (along the tube's cross-section) are those of the torus; no
// program is rebuilt.
TEST_F(DeformParamsTest, BendFollowsOneParameter)
{
    const double r = 0.25;
    const int iColumns = 121, iRing = 48;
    sqtest::MESH tube = MakeTube(iColumns, iRing, 3.0, r);
    CIntObj* pObj = Make(tube, kBend);
    ASSERT_NE(pObj, nullptr);
    const std::vector<GLhandleARB> handles = Handles(pObj);
    for (double R0 : {4.0, 1.0, 2.0})
    {
        const float fR0 = static_cast<float>(R0);
        ASSERT_EQ(pObj->SetDeformParameter("g_fBendRadius", 1, 1, &fR0), 0);
        ASSERT_EQ(m_pMgr->RunQuery(), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(Handles(pObj), handles) << "R0 = " << R0 << ": a program was rebuilt";
        EXPECT_EQ(pObj->m_szBuildLog, nullptr);

        const int S = pObj->m_iVtMapSize, n = pObj->m_iNumVertices;
        const std::vector<float> pos = sqtest::ReadMap(pObj->m_uPositionMap, S, 4, n);
        const std::vector<float> nrm = sqtest::ReadMap(pObj->m_uNormalMap, S, 3, n);
        const std::vector<float> c1 = sqtest::ReadMap(pObj->m_uCurvatureMap1, S, 4, n);
        const std::vector<float> c2 = sqtest::ReadMap(pObj->m_uCurvatureMap2, S, 4, n);
        double fMaxPos = 0, fMaxN = 0, fMaxK1 = 0, fMaxK2 = 0, fMaxD1 = 0;
        int iNotFinite = 0;
        for (int v = 2 * iRing; v < n - 2 * iRing; ++v)
        {
            const V3 p = ::At(pos, v, 4);
            const double th = std::atan2(p.y, p.x), rho = std::sqrt(p.x * p.x + p.y * p.y);
            const double ph = std::atan2(p.z, rho - R0);
            fMaxPos = std::max(fMaxPos, std::fabs(std::hypot(rho - R0, p.z) - r));
            const V3 n0 = {std::cos(ph) * std::cos(th), std::cos(ph) * std::sin(th), std::sin(ph)};
            const V3 d1 = {-std::sin(ph) * std::cos(th), -std::sin(ph) * std::sin(th), std::cos(ph)};
            fMaxN = std::max(fMaxN, AngleDeg(::At(nrm, v, 3), n0));
            fMaxK1 = std::max(fMaxK1, std::fabs(c1[4 * v + 3] - 1.0 / r) * r);
            fMaxK2 = std::max(fMaxK2, std::fabs(c2[4 * v + 3] - std::cos(ph) / rho) * r);
            const double a = AngleDeg(::At(c1, v, 4), d1);
            fMaxD1 = std::max(fMaxD1, std::min(a, 180.0 - a));
            for (double e : {p.x, p.y, p.z, a, double(c1[4 * v + 3]), double(c2[4 * v + 3])})
                iNotFinite += std::isfinite(e) ? 0 : 1;
        }
        std::printf("R0 %.1f: |p| %.2g, normal %.3g deg, k1 %.3g, k2 %.3g (relative to 1/r), d1 %.3g deg\n", R0,
                    fMaxPos, fMaxN, fMaxK1, fMaxK2, fMaxD1);
        EXPECT_EQ(iNotFinite, 0) << R0;
        EXPECT_LT(fMaxPos, 2e-6) << R0;
        EXPECT_LT(fMaxN, 0.005) << R0;
        EXPECT_LT(fMaxK1, 2e-3) << R0;
        EXPECT_LT(fMaxK2, 3e-3) << R0;
        EXPECT_LT(fMaxD1, 0.1) << R0;
    }
}

// Each error code, and that a refused call changes nothing: the parameter
// keeps its value, and the textures keep their count.
TEST_F(DeformParamsTest, BadInput)
{
    sqtest::MESH tube = MakeTube(8, 6, 3.0, 0.25);
    CIntObj* pObj = Make(tube, kBend);
    ASSERT_NE(pObj, nullptr);
    const float fValues[16] = {2.0f};
    struct CASE
    {
        const char* szName;
        int iComponents, iCount;
        const float* pValues;
        int iResult;
    } cases[] = {
        {nullptr, 1, 1, fValues, -1},          {"g_fBendRadius", 1, 1, nullptr, -1},
        {"g_fBendRadius", 0, 1, fValues, -1},  {"g_fBendRadius", 5, 1, fValues, -1},
        {"g_fBendRadius", 8, 1, fValues, -1},  {"g_fBendRadius", 17, 1, fValues, -1},
        {"g_fBendRadius", -1, 1, fValues, -1}, {"g_fBendRadius", 1, 0, fValues, -1},
        {"g_fBendRadius", 1, -3, fValues, -1}, {"g_fBendRadius", 1, (1 << 20) + 1, fValues, -2},
    };
    ASSERT_EQ(pObj->SetDeformParameter("g_fBendRadius", 1, 1, fValues), 0);
    for (const CASE& c : cases)
        EXPECT_EQ(pObj->SetDeformParameter(c.szName, c.iComponents, c.iCount, c.pValues), c.iResult)
            << (c.szName ? c.szName : "null") << " " << c.iComponents << " x " << c.iCount;
    ASSERT_NE(pObj->m_pDeformState, nullptr);
    ASSERT_EQ(pObj->m_pDeformState->params.size(), 1u);
    EXPECT_EQ(pObj->m_pDeformState->params[0].values, std::vector<float>{2.0f});

    // Every accepted shape of value, a name no program declares among them.
    for (int iComponents : {1, 2, 3, 4, 9, 16})
        EXPECT_EQ(pObj->SetDeformParameter("g_undeclared", iComponents, 3, fValues), 0) << iComponents;

    // Textures: a null name; the units run out after GetMaxDeformTextures();
    // 0 removes one, after which another fits; removing an unknown one is 0.
    const int iMax = CIntObj::GetMaxDeformTextures();
    EXPECT_GE(iMax, 4);
    EXPECT_EQ(pObj->SetDeformTexture(nullptr, 1), -1);
    GLuint uTextures[9] = {};
    glGenTextures(9, uTextures);
    for (int k = 0; k < iMax; ++k)
        EXPECT_EQ(pObj->SetDeformTexture(("g_s" + std::to_string(k)).c_str(), uTextures[k]), 0) << k;
    EXPECT_EQ(pObj->SetDeformTexture("g_sOneTooMany", uTextures[8]), -1);
    EXPECT_EQ(pObj->SetDeformTexture("g_s0", uTextures[1]), 0) << "replacing one needs no new unit";
    EXPECT_EQ(pObj->SetDeformTexture("g_s1", 0), 0);
    EXPECT_EQ(pObj->SetDeformTexture("g_sOneTooMany", uTextures[8]), 0);
    EXPECT_EQ(pObj->SetDeformTexture("g_sNeverSet", 0), 0);
    EXPECT_EQ(static_cast<int>(pObj->m_pDeformState->textures.size()), iMax);
    EXPECT_EQ(m_pMgr->RunQuery(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(9, uTextures);
}
