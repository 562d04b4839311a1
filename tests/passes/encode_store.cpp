// The encode pass's two ways of writing the position map (image stores from
// the vertex stage, points as the fallback) give the same maps, texel for
// texel, through sequences of deformations and partial draws; an index off
// the map stores nothing.
#include "gl_test.h"
#include "map_readback.h"
#include "meshgen.h"
#include "passes/EncodeStore.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The mesh the encode callback draws and the part of its triangles it draws
// (first iDrawnTriangles).
const sqtest::MESH* g_pMesh = nullptr;
int g_iDrawnTriangles = 0;

void DrawTriangles(CIntObj*, int)
{
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < g_iDrawnTriangles; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const int v = g_pMesh->vTri[static_cast<size_t>(3 * t + k)];
            glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(v));
            glVertex3fv(&g_pMesh->vPos[static_cast<size_t>(3 * v)]);
        }
    glEnd();
}

// Every vertex once, as a point: what an encode callback needs to draw.
void DrawPoints(CIntObj*, int)
{
    glBegin(GL_POINTS);
    for (int v = g_pMesh->NumVertices() - 1; v >= 0; --v)
    {
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(v));
        glVertex3fv(&g_pMesh->vPos[static_cast<size_t>(3 * v)]);
    }
    glEnd();
}

std::string Function(const char* szBody)
{
    return std::string(
               "uniform sampler2D g_tUnused;\nVSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n") +
           szBody + "  return Out;\n}\n";
}

// Deformations: moves past the unit cube, an unused sampler, a rounded
// fractional index (and zeros of both signs), a reversed index.
const char* const kBodies[] = {
    "",
    "  Out.vPos = vec4(In.vPos.xyz * 2.5 - vec3(0.5, -3.0, 1.0), 1.0);\n",
    "  Out.vPos.xyz += texture2D(g_tUnused, vec2(0.5)).xyz * 0.25 + vec3(In.vTex1.x * 0.01);\n",
    "  Out.vTex1.x = In.vTex1.x + 0.4;\n  Out.vPos.y = -In.vPos.y;\n",
    "  Out.vTex1.x = 161.0 - In.vTex1.x;\n",
};
// Sends the indices above 80 off the map, below it and past its end, and
// moves every vertex.
const char* const kOffMapBody =
    "  if (In.vTex1.x > 80.0) Out.vTex1.x = In.vTex1.x > 120.0 ? -5.0 : 1.0e6;\n  Out.vPos.x += 7.0;\n";

class EncodeFast : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_Mesh = sqtest::MakeIcosphere(2); // 162 vertices, 320 triangles
        g_pMesh = &m_Mesh;
        g_iDrawnTriangles = m_Mesh.NumTriangles();
        m_pMan = std::make_unique<CIntManager>();
        const int kinds[] = {OUT_DEPTH, OUT_NORMAL, LIST_END};
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, LIST_END}};
        ASSERT_EQ(m_pMan->SetOutputs(kinds), 0);
        ASSERT_EQ(m_pMan->SetInputBindings(bindings), 0);
    }
    void TearDown() override
    {
        m_pMan.reset();
        GLTest::TearDown();
    }

    CIntObj* NewObject()
    {
        CIntObj* pObj = nullptr;
        if (m_pMan->CreateObject(&pObj, nullptr, nullptr) != 0 ||
            pObj->SetVertices(m_Mesh.vPos.data(), nullptr, nullptr, m_Mesh.NumVertices()) != 0 ||
            pObj->SetTriangles(m_Mesh.vTri.data(), m_Mesh.NumTriangles()) != 0)
            return nullptr;
        pObj->SetEncodeCallback(DrawTriangles);
        return pObj;
    }

    // One encode of pObj with deformation iBody, drawing iTriangles, by the
    // points when bPoints; returns the position map.
    std::vector<float> Encode(CIntObj* pObj, const char* szBody, int iTriangles, bool bPoints)
    {
        EXPECT_EQ(pObj->SetPreVSDeform(Function(szBody).c_str()), 0) << pObj->m_szBuildLog;
        const bool bStores = m_pMan->m_bVertexStores;
        m_pMan->m_bVertexStores = bStores && !bPoints;
        g_iDrawnTriangles = iTriangles;
        pObj->EncodePass();
        m_pMan->m_bVertexStores = bStores;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return sqtest::ReadMap(pObj->m_uPositionMap, GL_RGB).texels;
    }

    sqtest::MESH m_Mesh;
    std::unique_ptr<CIntManager> m_pMan;
};

// Equal values texel for texel; the points lose the sign of a zero, which
// the stores keep, so -0 and 0 count as the same.
bool SameValues(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) && !(a[i] != a[i] && b[i] != b[i]))
            return false;
    return true;
}

// Compiles one stage and returns its info log ("" when clean).
std::string CompileLog(GLenum eStage, const char* szSource)
{
    const GLuint sh = glCreateShader(eStage);
    glShaderSource(sh, 1, &szSource, nullptr);
    glCompileShader(sh);
    GLint iOk = 0, iLength = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &iOk);
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &iLength);
    std::string log(static_cast<size_t>(iLength > 1 ? iLength : 1), '\0');
    glGetShaderInfoLog(sh, iLength, nullptr, &log[0]);
    glDeleteShader(sh);
    return iOk ? std::string(log.c_str()) : "failed: " + log;
}

TEST_F(EncodeFast, MesaBuildsTheFastPathWithCleanLogs)
{
    CIntObj* pObj = NewObject();
    ASSERT_NE(pObj, nullptr);
    std::vector<const char*> bodies(std::begin(kBodies), std::end(kBodies));
    bodies.push_back(kOffMapBody);
    for (const char* szBody : bodies)
    {
        ASSERT_EQ(pObj->SetPreVSDeform(Function(szBody).c_str()), 0) << pObj->m_szBuildLog;
        EXPECT_NE(pObj->m_hPreDeformStore, 0u);
        EXPECT_TRUE(sqpass::UsesPositionStore(*pObj));
        EXPECT_EQ(CompileLog(GL_VERTEX_SHADER, pObj->m_szPreVSDeformStore), "") << szBody;
    }
    // The map itself is the image the stores go to.
    GLint iFormat = 0;
    glBindTexture(GL_TEXTURE_2D, pObj->m_uPositionMap);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &iFormat);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(iFormat, GL_RGBA32F_ARB);
    ASSERT_EQ(pObj->SetPreVSDeform(nullptr), 0);
    EXPECT_EQ(pObj->m_szPreVSDeformStore, nullptr);
}

// The fast path puts back what it borrows: image unit 0, the active unit and
// the 2D binding of unit 0.
TEST_F(EncodeFast, TheCallersImageAndTextureBindingsAreGivenBack)
{
    CIntObj* pObj = NewObject();
    ASSERT_NE(pObj, nullptr);
    ASSERT_EQ(pObj->SetPreVSDeform(Function("").c_str()), 0);
    GLuint uTextures[2] = {};
    glGenTextures(2, uTextures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, uTextures[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, uTextures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindImageTexture(0, uTextures[1], 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    pObj->EncodePass();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint iImage = 0, iAccess = 0, iFormat = 0, iActive = 0, iBound = 0;
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &iImage);
    glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, 0, &iAccess);
    glGetIntegeri_v(GL_IMAGE_BINDING_FORMAT, 0, &iFormat);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &iBound);
    EXPECT_EQ(iImage, static_cast<GLint>(uTextures[1]));
    EXPECT_EQ(iAccess, GL_READ_WRITE);
    EXPECT_EQ(iFormat, GL_RGBA8);
    EXPECT_EQ(iActive, GL_TEXTURE3);
    EXPECT_EQ(iBound, static_cast<GLint>(uTextures[0]));
    glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(2, uTextures);
}

// Per deformation: a full draw, then a draw of the first half of the
// triangles with the next deformation, then a draw of nothing. The fast
// path, the points and every mix of the two leave the same bits.
TEST_F(EncodeFast, BothPathsLeaveTheSameMapsThroughPartialDraws)
{
    const int iAll = m_Mesh.NumTriangles();
    const int kDraws[3] = {iAll, iAll / 2, 0};
    const int kMixes[] = {0, 7, 1, 2, 4, 5}; // bit k set: draw k by points
    const int iBodies = static_cast<int>(sizeof kBodies / sizeof kBodies[0]);
    for (int b = 0; b < iBodies; ++b)
    {
        std::vector<std::vector<float>> first;
        for (int iMix : kMixes)
        {
            CIntObj* pObj = NewObject();
            ASSERT_NE(pObj, nullptr);
            std::vector<std::vector<float>> maps;
            for (int k = 0; k < 3; ++k)
                maps.push_back(Encode(pObj, kBodies[(b + k) % iBodies], kDraws[k], (iMix >> k & 1) != 0));
            if (first.empty())
                first = maps;
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(SameValues(maps[static_cast<size_t>(k)], first[static_cast<size_t>(k)]))
                    << "deformation " << b << ", mix " << iMix << ", draw " << k;
            m_pMan->DestroyObject(pObj);
        }
    }
}

// Against the mesh: identity gives the positions (0 past them); a half draw
// of the moved deformation moves only the vertices it reaches; indices sent
// off the map store nothing (their texels keep the last draw's values).
TEST_F(EncodeFast, TheMapHoldsTheDeformedPositions)
{
    CIntObj* pObj = NewObject();
    ASSERT_NE(pObj, nullptr);
    const int n = m_Mesh.NumVertices();
    const int S = pObj->m_iVtMapSize;
    const std::vector<float> identity = Encode(pObj, kBodies[0], m_Mesh.NumTriangles(), false);
    EXPECT_TRUE(SameValues(identity, sqtest::Padded(m_Mesh.vPos.data(), n, 3, 3, S)));

    const int iHalf = m_Mesh.NumTriangles() / 2;
    std::vector<bool> bReached(static_cast<size_t>(n), false);
    for (int i = 0; i < 3 * iHalf; ++i)
        bReached[static_cast<size_t>(m_Mesh.vTri[static_cast<size_t>(i)])] = true;
    const float kShift[3] = {0.5f, -3.0f, 1.0f};
    const std::vector<float> moved = Encode(pObj, kBodies[1], iHalf, false);
    const std::vector<float> offMap = Encode(pObj, kOffMapBody, m_Mesh.NumTriangles(), false);
    for (int v = 0; v < n; ++v)
        for (int c = 0; c < 3; ++c)
        {
            const size_t i = static_cast<size_t>(3 * v + c);
            const float p = m_Mesh.vPos[i];
            const float fMoved = bReached[static_cast<size_t>(v)] ? p * 2.5f - kShift[c] : p;
            EXPECT_NEAR(moved[i], fMoved, 1e-5f) << "vertex " << v;
            EXPECT_NEAR(offMap[i], v > 80 ? fMoved : p + (c == 0 ? 7.0f : 0.0f), 1e-5f) << "vertex " << v;
        }
    for (size_t i = 3 * static_cast<size_t>(n); i < offMap.size(); ++i)
        ASSERT_EQ(offMap[i], 0.0f) << "texel " << i / 3 << " past the vertices";
}

// An encode callback that draws each vertex once as a point, in reverse
// order, leaves the map the triangles leave, on both paths.
TEST_F(EncodeFast, AnEncodeCallbackDrawingPointsLeavesTheSameMap)
{
    CIntObj* pObj = NewObject();
    ASSERT_NE(pObj, nullptr);
    const std::vector<float> byTriangles = Encode(pObj, kBodies[1], m_Mesh.NumTriangles(), false);
    for (bool bPoints : {false, true})
    {
        // Back to the undeformed positions, then the points.
        const std::vector<float> undeformed = Encode(pObj, kBodies[0], m_Mesh.NumTriangles(), bPoints);
        ASSERT_TRUE(
            SameValues(undeformed, sqtest::Padded(m_Mesh.vPos.data(), m_Mesh.NumVertices(), 3, 3, pObj->m_iVtMapSize)));
        pObj->SetEncodeCallback(DrawPoints);
        EXPECT_TRUE(SameValues(Encode(pObj, kBodies[1], 0, bPoints), byTriangles)) << "points path " << bPoints;
        pObj->SetEncodeCallback(DrawTriangles);
    }
}

// A function that GLSL 1.20 takes and 1.50 does not ("layout" is a keyword
// there): the object keeps no fast program and no build log, and the points
// write the map.
TEST_F(EncodeFast, AFunctionOnlyOlderGlslTakesFallsBackToPoints)
{
    CIntObj* pObj = NewObject();
    ASSERT_NE(pObj, nullptr);
    ASSERT_EQ(pObj->SetPreVSDeform(Function("  float layout = 3.0;\n  Out.vPos.z *= layout;\n").c_str()), 0)
        << pObj->m_szBuildLog;
    EXPECT_NE(pObj->m_hPreDeform, 0u);
    EXPECT_EQ(pObj->m_hPreDeformStore, 0u);
    EXPECT_EQ(pObj->m_szBuildLog, nullptr);
    EXPECT_FALSE(sqpass::UsesPositionStore(*pObj));
    g_iDrawnTriangles = m_Mesh.NumTriangles();
    pObj->EncodePass();
    const std::vector<float> map = sqtest::ReadMap(pObj->m_uPositionMap, GL_RGB).texels;
    for (int i = 0; i < 3 * m_Mesh.NumVertices(); ++i)
        EXPECT_FLOAT_EQ(map[static_cast<size_t>(i)], m_Mesh.vPos[static_cast<size_t>(i)] * (i % 3 == 2 ? 3.0f : 1.0f));
}

// The capability flag: filled on Mesa, and an application that clears it
// before setting the deformation gets no store variant and the points.
TEST_F(EncodeFast, AClearedCapabilityFlagBuildsNoStoreVariantAndDrawsPoints)
{
    EXPECT_TRUE(m_pMan->m_bVertexStores);
    m_pMan->m_bVertexStores = false;
    CIntObj* pObj = NewObject();
    ASSERT_NE(pObj, nullptr);
    ASSERT_EQ(pObj->SetPreVSDeform(Function(kBodies[1]).c_str()), 0) << pObj->m_szBuildLog;
    EXPECT_EQ(pObj->m_hPreDeformStore, 0u);
    EXPECT_FALSE(sqpass::UsesPositionStore(*pObj));
    g_iDrawnTriangles = m_Mesh.NumTriangles();
    pObj->EncodePass();
    const std::vector<float> map = sqtest::ReadMap(pObj->m_uPositionMap, GL_RGB).texels;
    const float kOffset[3] = {0.5f, -3.0f, 1.0f}; // kBodies[1]: 2.5 p - offset
    for (int i = 0; i < 3 * m_Mesh.NumVertices(); ++i)
        EXPECT_FLOAT_EQ(map[static_cast<size_t>(i)], m_Mesh.vPos[static_cast<size_t>(i)] * 2.5f - kOffset[i % 3]);
}
} // namespace
