// Deformation parameters and textures: a tube bent by one parameter into a
// torus piece, a displacement read from a texture, the pixel stage reading
// both, their error codes and a mistyped parameter.
#include "deform_fixtures.h"
#include "gl_program.h"
#include "gl_test.h"
#include "meshgen.h"
#include "programs/DeformParameters.h"
#include "vec3.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using sqtest::kBend;
using sqtest::kPi;
using sqtest::MakeTube;

using sqtest::AngleDeg;
using sqtest::V3;

// Outputs: the texture coordinate, normals and curvatures; bindings:
// the index in texture set 1, the texture coordinate in set 0 on slot 2.
class DeformParamsTest : public sqtest::DeformTest
{
protected:
    void SetUp() override
    {
        const int kinds[] = {OUT_ATTR_RGBA, OUT_NORMAL, OUT_CURVATURE, LIST_END};
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
        StartManager(kinds, bindings);
    }
    // Orthographic view of [-w, w]^2 from 5 units up the z axis.
    void View(double w) { sqtest::LoadOrthoView(w, m_pMgr); }
    // The OUT_ATTR_RGBA channels of every pixel of a w x h region.
    std::vector<float> ReportedRGBA(int w, int h)
    {
        std::vector<std::vector<float>> targets;
        EXPECT_EQ(sqtest::ReadTargets(*m_pMgr, w, h, &targets), 0);
        const OUTPUTLAYOUT& L = m_pMgr->m_Layout[OUT_ATTR_RGBA];
        std::vector<float> rgba(4 * w * h);
        for (int i = 0; i < w * h; ++i)
            for (int ch = 0; ch < 4; ++ch)
                rgba[4 * i + ch] = targets[L.iTarget[ch]][4 * i + L.iChannel[ch]];
        return rgba;
    }
};

// A flat grid over [-1, 1]^2 at z = 0 with iSide x iSide vertices whose
// texture coordinates lie on the texel centres of an iSide x iSide texture.
sqtest::MESH MakeGrid(int iSide)
{
    sqtest::MESH m = sqtest::MakeGrid(iSide - 1, 1.0f);
    for (int j = 0; j < iSide; ++j)
        for (int i = 0; i < iSide; ++i)
        {
            m.vUV[2 * (j * iSide + i)] = (i + 0.5f) / iSide;
            m.vUV[2 * (j * iSide + i) + 1] = (j + 0.5f) / iSide;
        }
    return m;
}

// Heights from a texture, scaled by a float and placed by the second matrix
// of a mat4 array.
const char* const kDisplace = "uniform sampler2D g_sHeights;\n"
                              "uniform float g_fHeightScale;\n"
                              "uniform mat4 g_mPlace[2];\n"
                              "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                              "{\n"
                              "  VSDEFORM Out = In;\n"
                              "  float h = texture2DLod(g_sHeights, In.vTex0.xy, 0.0).r;\n"
                              "  Out.vPos = g_mPlace[1] * vec4(In.vPos.xy, In.vPos.z + g_fHeightScale * h, 1.0);\n"
                              "  return Out;\n"
                              "}\n";
// The group programs read parameters in both stages and a texture in the
// fragment stage: the reported attribute becomes (g_fPost, g_vTint.xy, the
// first texel of g_sHeights).
const char* const kPostReport = "uniform float g_fPost;\n"
                                "PSDEFORM fPostVSDeform( PSDEFORM In )\n"
                                "{\n"
                                "  PSDEFORM Out = In;\n"
                                "  Out.vTex0 = vec4(g_fPost, 0.0, 0.0, 0.0);\n"
                                "  return Out;\n"
                                "}\n";
const char* const kPixelReport = "uniform vec2 g_vTint;\n"
                                 "uniform sampler2D g_sHeights;\n"
                                 "PSDEFORM fPSDeform( PSDEFORM In )\n"
                                 "{\n"
                                 "  PSDEFORM Out = In;\n"
                                 "  Out.vTex0.yzw = vec3(g_vTint, texture2D(g_sHeights, vec2(0.0625)).r);\n"
                                 "  return Out;\n"
                                 "}\n";

// An 8 x 8 RGBA32F texture with nearest filtering holding heights in red.
GLuint MakeHeights(std::vector<float>& heights)
{
    heights.resize(64);
    std::vector<float> texels(4 * 64, 0.0f);
    for (int i = 0; i < 64; ++i)
        texels[4 * i] = heights[i] = 0.25f * std::sin(0.7f * i) + 0.01f * i;
    GLuint uTex = 0;
    glGenTextures(1, &uTex);
    glBindTexture(GL_TEXTURE_2D, uTex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, 8, 8, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return uTex;
}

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
            const V3 p = sqtest::At(pos, v, 4);
            const double th = std::atan2(p.y, p.x), rho = std::sqrt(p.x * p.x + p.y * p.y);
            const double ph = std::atan2(p.z, rho - R0);
            fMaxPos = std::max(fMaxPos, std::fabs(std::hypot(rho - R0, p.z) - r));
            const V3 n0 = {std::cos(ph) * std::cos(th), std::cos(ph) * std::sin(th), std::sin(ph)};
            const V3 d1 = {-std::sin(ph) * std::cos(th), -std::sin(ph) * std::sin(th), std::cos(ph)};
            fMaxN = std::max(fMaxN, AngleDeg(sqtest::At(nrm, v, 3), n0));
            fMaxK1 = std::max(fMaxK1, std::fabs(c1[4 * v + 3] - 1.0 / r) * r);
            fMaxK2 = std::max(fMaxK2, std::fabs(c2[4 * v + 3] - std::cos(ph) / rho) * r);
            const double a = AngleDeg(sqtest::At(c1, v, 4), d1);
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
// keeps its value, and the textures keep their count. Once the programs
// are built from a text, a name it does not declare is -3 and another type
// than its declaration -2; before any text, every name is kept.
TEST_F(DeformParamsTest, BadInput)
{
    sqtest::MESH tube = MakeTube(8, 6, 3.0, 0.25);
    CIntObj* pObj = Make(tube, kBend);
    ASSERT_NE(pObj, nullptr);
    const float fValues[48] = {2.0f}; // up to 3 mat4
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
        {"g_fBendRadius", 1, -3, fValues, -1}, {"g_fBendRadius", 1, (1 << 20) + 1, fValues, -4},
    };
    ASSERT_EQ(pObj->SetDeformParameter("g_fBendRadius", 1, 1, fValues), 0);
    for (const CASE& c : cases)
        EXPECT_EQ(pObj->SetDeformParameter(c.szName, c.iComponents, c.iCount, c.pValues), c.iResult)
            << (c.szName ? c.szName : "null") << " " << c.iComponents << " x " << c.iCount;
    // Refused at the call: names the text does not declare (the library's
    // own among them) and other types than the declaration's float.
    const CASE refused[] = {
        {"g_undeclared", 1, 1, fValues, -3},
        {"g_fBendradius", 1, 1, fValues, -3},
        {"s0", 1, 1, fValues, -3},
        {"g_iVtMapSize", 1, 1, fValues, -3},
        {"g_fBendRadius", 3, 1, fValues, -2},
        {"g_fBendRadius", 2, 1, fValues, -2},
        {"g_fBendRadius", 16, 3, fValues, -2},
    };
    for (const CASE& c : refused)
        EXPECT_EQ(pObj->SetDeformParameter(c.szName, c.iComponents, c.iCount, c.pValues), c.iResult)
            << c.szName << " " << c.iComponents << " x " << c.iCount;
    ASSERT_NE(pObj->m_pDeformState, nullptr);
    ASSERT_EQ(pObj->m_pDeformState->params.size(), 1u);
    EXPECT_EQ(pObj->m_pDeformState->params[0].values, std::vector<float>{2.0f});
    EXPECT_EQ(pObj->m_szBuildLog, nullptr) << "a refused call logs nothing";
    GLuint uOne = 0;
    glGenTextures(1, &uOne);
    glBindTexture(GL_TEXTURE_2D, uOne);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(pObj->SetDeformTexture("g_sUndeclared", uOne), -3);
    EXPECT_EQ(pObj->SetDeformTexture("g_fBendRadius", uOne), -2);
    EXPECT_EQ(pObj->SetDeformTexture("s1", uOne), -3);
    EXPECT_EQ(pObj->SetDeformTexture("g_sUndeclared", 0), 0) << "removing is never refused";
    EXPECT_TRUE(pObj->m_pDeformState->textures.empty());
    glDeleteTextures(1, &uOne);

    // With the text removed, no program of the object holds one: names are
    // kept again.
    ASSERT_EQ(pObj->SetPreVSDeform(nullptr), 0);
    EXPECT_EQ(pObj->SetDeformParameter("g_undeclared", 1, 1, fValues), 0);

    // Before any text every name is kept, in every accepted shape, and every
    // texture up to the units.
    ASSERT_EQ(m_pMgr->DestroyObject(pObj), 0);
    pObj = Make(tube, nullptr);
    ASSERT_NE(pObj, nullptr);
    for (int iComponents : {1, 2, 3, 4, 9, 16})
        EXPECT_EQ(pObj->SetDeformParameter("g_undeclared", iComponents, 3, fValues), 0) << iComponents;

    // Textures: a null name; the units run out after GetMaxDeformTextures();
    // 0 removes one, after which another fits; removing an unknown one is 0.
    const int iMax = CIntObj::GetMaxDeformTextures();
    EXPECT_GE(iMax, 4);
    EXPECT_EQ(pObj->SetDeformTexture(nullptr, 1), -1);
    GLuint uTextures[9] = {};
    glGenTextures(9, uTextures);
    for (GLuint u : uTextures)
        glBindTexture(GL_TEXTURE_2D, u);
    glBindTexture(GL_TEXTURE_2D, 0);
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

    // What is not a two-dimensional texture is refused with -2, for a new
    // name and for one that holds a texture, and changes nothing: a cube
    // map, a 3D texture, a 2D array, a name never bound, a name no one made.
    GLuint uOthers[4] = {};
    glGenTextures(4, uOthers);
    const GLenum eTargets[3] = {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_2D_ARRAY};
    for (int i = 0; i < 3; ++i)
    {
        glBindTexture(eTargets[i], uOthers[i]);
        glBindTexture(eTargets[i], 0);
    }
    // The caller's bindings on the unit the check binds on come back.
    glActiveTexture(GL_TEXTURE8);
    glBindTexture(GL_TEXTURE_2D, uTextures[3]);
    glBindTexture(GL_TEXTURE_CUBE_MAP, uOthers[0]);
    glActiveTexture(GL_TEXTURE2);
    const std::vector<sqdeform::TEXTURE> before = pObj->m_pDeformState->textures;
    for (GLuint u : {uOthers[0], uOthers[1], uOthers[2], uOthers[3], 0xBADu})
        for (const char* szName : {"g_s0", "g_sNew"})
        {
            EXPECT_EQ(pObj->SetDeformTexture(szName, u), -2) << szName << " " << u;
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << u;
        }
    GLint iActive = 0, i2D = 0, iCube = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    glActiveTexture(GL_TEXTURE8);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &i2D);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &iCube);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(iActive, GL_TEXTURE2);
    EXPECT_EQ(static_cast<GLuint>(i2D), uTextures[3]);
    EXPECT_EQ(static_cast<GLuint>(iCube), uOthers[0]);
    ASSERT_EQ(pObj->m_pDeformState->textures.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(pObj->m_pDeformState->textures[k].uTexture, before[k].uTexture) << k;
    EXPECT_EQ(m_pMgr->RunQuery(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(4, uOthers);
    glDeleteTextures(9, uTextures);
}

// A displacement read from a texture moves every vertex as the CPU says,
// through a float and a mat4 array, in both encode paths; the group programs read parameters in
// both stages and the texture in the fragment stage; new values between
// queries rebuild nothing; the caller's bindings on the library's units and
// its active unit come back.
TEST_F(DeformParamsTest, TextureDisplacementAndGroupPrograms)
{
    sqtest::MESH grid = MakeGrid(8);
    CIntObj* pObj = Make(grid, kDisplace);
    ASSERT_NE(pObj, nullptr);
    ASSERT_EQ(pObj->SetPostVSDeform(kPostReport), 0) << pObj->m_szBuildLog;
    ASSERT_EQ(pObj->SetPSDeform(kPixelReport), 0) << pObj->m_szBuildLog;
    std::vector<float> heights;
    const GLuint uHeights = MakeHeights(heights);
    ASSERT_EQ(pObj->SetDeformTexture("g_sHeights", uHeights), 0);
    const std::vector<GLhandleARB> handles = Handles(pObj);

    // The caller's own textures on the units the library uses.
    GLuint uMine[4] = {};
    glGenTextures(4, uMine);
    for (int k = 0; k < 4; ++k)
    {
        glActiveTexture(GL_TEXTURE8 + k);
        glBindTexture(GL_TEXTURE_2D, uMine[k]);
    }
    glActiveTexture(GL_TEXTURE3);

    View(1.5);
    ASSERT_EQ(m_pMgr->SetRegion(290, 290, 309, 309), 0);
    // Both encode paths: the scale -2 query draws points.
    ASSERT_NE(pObj->m_hPreDeformStore, 0u) << "no vertex-stage store here: only the points path is tested";
    for (float fScale : {1.0f, -2.0f})
    {
        m_pMgr->m_bVertexStores = fScale > 0.0f;
        // Column-major: the first matrix is a decoy, the second moves by
        // (0.1 scale, 0.25, 0.125).
        // clang-format off
        const float fPlace[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1,
                                  1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f * fScale, 0.25f, 0.125f, 1};
        // clang-format on
        const float fTint[2] = {0.5f * fScale, 3.0f};
        const float fPost = 7.0f + fScale;
        ASSERT_EQ(pObj->SetDeformParameter("g_fHeightScale", 1, 1, &fScale), 0);
        ASSERT_EQ(pObj->SetDeformParameter("g_mPlace", 16, 2, fPlace), 0);
        ASSERT_EQ(pObj->SetDeformParameter("g_vTint", 2, 1, fTint), 0);
        ASSERT_EQ(pObj->SetDeformParameter("g_fPost", 1, 1, &fPost), 0);
        ASSERT_EQ(m_pMgr->RunQuery(), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(Handles(pObj), handles) << "a program was rebuilt";

        const std::vector<float> pos = sqtest::ReadMap(pObj->m_uPositionMap, pObj->m_iVtMapSize, 4, 64);
        for (int v = 0; v < 64; ++v)
        {
            const float fExpected[3] = {grid.vPos[3 * v] + 0.1f * fScale, grid.vPos[3 * v + 1] + 0.25f,
                                        fScale * heights[v] + 0.125f};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pos[4 * v + c], fExpected[c], 1e-6) << "scale " << fScale << " vertex " << v << " " << c;
        }
        const std::vector<float> rgba = ReportedRGBA(20, 20);
        int iWrong = 0;
        for (int i = 0; i < 400; ++i)
            iWrong += rgba[4 * i] == fPost && rgba[4 * i + 1] == fTint[0] && rgba[4 * i + 2] == fTint[1] &&
                              rgba[4 * i + 3] == heights[0]
                          ? 0
                          : 1;
        EXPECT_EQ(iWrong, 0) << "scale " << fScale << ": pixels not reporting the parameters and the texel";
    }
    m_pMgr->m_bVertexStores = true;

    GLint iActive = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    EXPECT_EQ(iActive, GL_TEXTURE3);
    for (int k = 0; k < 4; ++k)
    {
        GLint iBound = 0;
        glActiveTexture(GL_TEXTURE8 + k);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &iBound);
        EXPECT_EQ(static_cast<GLuint>(iBound), uMine[k]) << "unit " << 8 + k;
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(4, uMine);
    glDeleteTextures(1, &uHeights);
}

// A deformation sampler in each stage, read into the position (pre), the
// reported attribute's first (post) and second (pixel) channel.
const char* const kPreReadsSampler = "uniform sampler2D g_sLift;\n"
                                     "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                                     "{\n"
                                     "  VSDEFORM Out = In;\n"
                                     "  Out.vPos.z += texture2DLod(g_sLift, vec2(0.5), 0.0).r;\n"
                                     "  return Out;\n"
                                     "}\n";
const char* const kPostReadsSampler = "uniform sampler2D g_sShift;\n"
                                      "PSDEFORM fPostVSDeform( PSDEFORM In )\n"
                                      "{\n"
                                      "  PSDEFORM Out = In;\n"
                                      "  Out.vTex0.x += texture2DLod(g_sShift, vec2(0.5), 0.0).g;\n"
                                      "  return Out;\n"
                                      "}\n";
const char* const kPixelReadsSampler = "uniform sampler2D g_sTint;\n"
                                       "PSDEFORM fPSDeform( PSDEFORM In )\n"
                                       "{\n"
                                       "  PSDEFORM Out = In;\n"
                                       "  Out.vTex0.y += texture2D(g_sTint, vec2(0.5)).b;\n"
                                       "  return Out;\n"
                                       "}\n";

// A declared sampler that has no texture, never given or removed with
// SetDeformTexture(name, 0), reads 0 in every stage, in both encode paths
// and in the application's program set up by ApplyDeformation, whatever
// the caller has bound on any unit (its texture on unit u holds 100 + u):
// results equal those with a zero texture of the application's.
TEST_F(DeformParamsTest, SamplerWithoutTextureReadsZero)
{
    sqtest::MESH grid = MakeGrid(8);
    std::vector<GLuint> uCallers(24, 0);
    glGenTextures(24, uCallers.data());
    auto BindCallersTextures = [&]()
    {
        for (int u = 0; u < 24; ++u)
        {
            const float f = 100.0f + u, fTexel[4] = {f, f, f, f};
            glActiveTexture(GL_TEXTURE0 + u);
            glBindTexture(GL_TEXTURE_2D, uCallers[u]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, 1, 1, 0, GL_RGBA, GL_FLOAT, fTexel);
        }
        glActiveTexture(GL_TEXTURE0);
    };
    std::vector<float> zeros(4 * 64, 0.0f);
    GLuint uZero = 0;
    glGenTextures(1, &uZero);
    glBindTexture(GL_TEXTURE_2D, uZero);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, 8, 8, 0, GL_RGBA, GL_FLOAT, zeros.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    View(1.5);
    ASSERT_EQ(m_pMgr->SetRegion(290, 290, 309, 309), 0);
    CIntObj* pObj = Make(grid, kPreReadsSampler);
    ASSERT_NE(pObj, nullptr);
    ASSERT_EQ(pObj->SetPostVSDeform(kPostReadsSampler), 0) << pObj->m_szBuildLog;
    ASSERT_EQ(pObj->SetPSDeform(kPixelReadsSampler), 0) << pObj->m_szBuildLog;
    const char* const kSamplers[] = {"g_sLift", "g_sShift", "g_sTint"};
    // The pixels and positions with the application's zero texture.
    for (const char* sz : kSamplers)
        ASSERT_EQ(pObj->SetDeformTexture(sz, uZero), 0);
    BindCallersTextures();
    ASSERT_EQ(m_pMgr->RunQuery(), 0);
    const std::vector<float> rgba = ReportedRGBA(20, 20);
    ASSERT_GT(rgba[4 * 210], 0.0f) << "the grid covers the region";
    for (int iCase = 0; iCase < 4; ++iCase)
    {
        const bool bRemoved = iCase < 2;
        m_pMgr->m_bVertexStores = iCase % 2 == 0;
        SCOPED_TRACE(std::string(bRemoved ? "removed" : "never given") +
                     (m_pMgr->m_bVertexStores ? ", store path" : ", points path"));
        if (bRemoved)
            for (const char* sz : kSamplers)
                ASSERT_EQ(pObj->SetDeformTexture(sz, 0), 0);
        else if (iCase == 2)
        {
            ASSERT_EQ(m_pMgr->DestroyObject(pObj), 0);
            pObj = Make(grid, kPreReadsSampler);
            ASSERT_EQ(pObj->SetPostVSDeform(kPostReadsSampler), 0);
            ASSERT_EQ(pObj->SetPSDeform(kPixelReadsSampler), 0);
        }
        BindCallersTextures();
        ASSERT_EQ(m_pMgr->RunQuery(), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(ReportedRGBA(20, 20), rgba);
        const std::vector<float> pos = sqtest::ReadMap(pObj->m_uPositionMap, pObj->m_iVtMapSize, 4, 64);
        for (int v = 0; v < 64; ++v)
            EXPECT_EQ(pos[4 * v + 2], 0.0f) << "vertex " << v;
    }
    m_pMgr->m_bVertexStores = true;

    // The application's program: its g_sTint reads a texture that holds 0.
    const std::string vs =
        std::string("#version 120\n") + CIntObj::GetDeformedVertexSource() +
        "uniform sampler2D g_sTint;\nvoid main()\n{\n  vec4 p;\n  vec3 n;\n"
        "  fDeformedVertex(gl_MultiTexCoord1.x, p, n);\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * p + texture2DLod(g_sTint, vec2(0.5), 0.0);\n}\n";
    const GLuint uView = sqtest::BuildProgram(vs.c_str(), "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    BindCallersTextures();
    ASSERT_EQ(pObj->ApplyDeformation(uView), 0);
    GLint iUnit = -1, iBound = 0;
    glGetUniformiv(uView, glGetUniformLocation(uView, "g_sTint"), &iUnit);
    ASSERT_GE(iUnit, 0);
    glActiveTexture(GL_TEXTURE0 + iUnit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &iBound);
    float fTexel[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, fTexel);
    for (float f : fTexel)
        EXPECT_EQ(f, 0.0f) << "unit " << iUnit;
    EXPECT_EQ(std::find(uCallers.begin(), uCallers.end(), static_cast<GLuint>(iBound)), uCallers.end());
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDeleteProgram(uView);
    glDeleteTextures(24, uCallers.data());
    glDeleteTextures(1, &uZero);
}

// Values set before the text with another type than its declaration are
// kept, reported in the build log once the text is built, and skipped: the
// mesh still draws, with the other parameters, and no GL error. A sampler
// named as a parameter (and a float as a sampler) is a mismatch as well.
// After the build the same calls are refused with -2 and change nothing.
TEST_F(DeformParamsTest, MistypedParameterIsSkipped)
{
    sqtest::MESH grid = MakeGrid(8);
    CIntObj* pObj = Make(grid, nullptr);
    ASSERT_NE(pObj, nullptr);
    std::vector<float> heights;
    const GLuint uHeights = MakeHeights(heights);
    ASSERT_EQ(pObj->SetDeformTexture("g_sHeights", uHeights), 0);
    const float fPlace[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};
    const float fScale[2] = {1.0f, 1.0f};
    ASSERT_EQ(pObj->SetDeformParameter("g_fHeightScale", 2, 1, fScale), 0);
    ASSERT_EQ(pObj->SetDeformParameter("g_mPlace", 16, 2, fPlace), 0);
    ASSERT_EQ(pObj->SetDeformParameter("g_sHeights", 1, 1, fScale), 0);
    ASSERT_EQ(pObj->SetDeformTexture("g_fHeightScale", uHeights), 0);
    ASSERT_EQ(pObj->SetPreVSDeform(kDisplace), 0);
    ASSERT_NE(pObj->m_szBuildLog, nullptr);
    const std::string log = pObj->m_szBuildLog;
    EXPECT_NE(log.find("g_fHeightScale: set as vec2, declared float in the pre-deformation program"),
              std::string::npos);
    EXPECT_NE(log.find("g_sHeights: set as float, declared sampler2D"), std::string::npos);
    EXPECT_NE(log.find("deformation texture g_fHeightScale: set as sampler2D, declared float"), std::string::npos);
    EXPECT_EQ(log.find("g_mPlace"), std::string::npos);
    // Now refused at the call, nothing new logged.
    EXPECT_EQ(pObj->SetDeformParameter("g_fHeightScale", 2, 1, fScale), -2);
    EXPECT_EQ(pObj->SetDeformParameter("g_sHeights", 1, 1, fScale), -2);
    EXPECT_EQ(pObj->SetDeformTexture("g_fHeightScale", uHeights), -2);
    EXPECT_EQ(std::string(pObj->m_szBuildLog), log);

    ASSERT_EQ(m_pMgr->RunQuery(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<float> pos = sqtest::ReadMap(pObj->m_uPositionMap, pObj->m_iVtMapSize, 4, 64);
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(pos[4 * v + 2], 3.0f) << "vertex " << v << ": the height scale stays 0, the placement applies";
    // The right type is taken, and applies.
    ASSERT_EQ(pObj->SetDeformParameter("g_fHeightScale", 1, 1, fScale), 0);
    ASSERT_EQ(m_pMgr->RunQuery(), 0);
    const std::vector<float> lifted = sqtest::ReadMap(pObj->m_uPositionMap, pObj->m_iVtMapSize, 4, 64);
    for (int v = 0; v < 64; ++v)
        EXPECT_NEAR(lifted[4 * v + 2], 3.0f + heights[v], 1e-6) << "vertex " << v;
    glDeleteTextures(1, &uHeights);
}

// True when a line of the log reads "<source>:<iLine>(<column>): error".
static bool HasErrorAtLine(const std::string& log, int iLine)
{
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
    {
        int iSource = 0, iAt = 0, iColumn = 0, iRead = 0;
        if (std::sscanf(line.c_str(), "%d:%d(%d): error%n", &iSource, &iAt, &iColumn, &iRead) == 3 && iRead > 0 &&
            iAt == iLine)
            return true;
    }
    return false;
}

// A compiler error in each deformation text is reported at the line of the
// application's own text, under the name of the function that failed.
TEST_F(DeformParamsTest, BuildErrorsCountTheApplicationsLines)
{
    struct CASE
    {
        const char* szFunction;
        int (CIntObj::*pfnSet)(const char*);
        const char* szText;
        int iLine;
    } cases[] = {
        {"pre-deformation function fPreVSDeform", &CIntObj::SetPreVSDeform,
         "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n  Out.vPos.x += g_fUndeclared;\n"
         "  return Out;\n}\n",
         4},
        {"post-deformation function fPostVSDeform", &CIntObj::SetPostVSDeform,
         "uniform float g_fShift;\nPSDEFORM fPostVSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In\n"
         "  return Out;\n}\n",
         5},
        {"pixel deformation function fPSDeform", &CIntObj::SetPSDeform,
         "PSDEFORM fPSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n  Out.vTPos = 1;\n  return Out;\n}\n", 4},
    };
    sqtest::MESH grid = MakeGrid(4);
    for (const CASE& c : cases)
    {
        CIntObj* pObj = Make(grid, g_szIdentityPreVSDeform);
        ASSERT_NE(pObj, nullptr);
        EXPECT_EQ((pObj->*c.pfnSet)(c.szText), -1) << c.szFunction;
        ASSERT_NE(pObj->m_szBuildLog, nullptr) << c.szFunction;
        const std::string log = pObj->m_szBuildLog;
        EXPECT_EQ(log.find(std::string("in the ") + c.szFunction), 0u) << log;
        EXPECT_TRUE(HasErrorAtLine(log, c.iLine)) << c.szFunction << ": no error at line " << c.iLine << "\n" << log;
        EXPECT_EQ(m_pMgr->DestroyObject(pObj), 0);
    }
}

// A value set before any text is kept and reaches the program that a later
// text makes; it survives a rebuild of every program.
TEST_F(DeformParamsTest, ValuesOutliveTextsAndRebuilds)
{
    sqtest::MESH tube = MakeTube(8, 6, 3.0, 0.25);
    CIntObj* pObj = Make(tube, nullptr);
    ASSERT_NE(pObj, nullptr);
    const float fR0 = 1.5f;
    ASSERT_EQ(pObj->SetDeformParameter("g_fBendRadius", 1, 1, &fR0), 0);
    ASSERT_EQ(pObj->SetPreVSDeform(kBend), 0) << pObj->m_szBuildLog;
    const int kinds[] = {OUT_ATTR_RGBA, OUT_NORMAL, LIST_END};
    for (const char* szStep : {"after the text", "after SetOutputs rebuilt the programs"})
    {
        ASSERT_EQ(m_pMgr->RunQuery(), 0);
        const std::vector<float> pos = sqtest::ReadMap(pObj->m_uPositionMap, pObj->m_iVtMapSize, 4, 48);
        for (int v = 0; v < 48; ++v)
        {
            // The bend puts the cross-section's y at the radius R0 - y.
            const double rho = std::hypot(pos[4 * v], pos[4 * v + 1]);
            EXPECT_NEAR(rho, fR0 - tube.vPos[3 * v + 1], 1e-5) << szStep << ", vertex " << v;
        }
        ASSERT_EQ(m_pMgr->SetOutputs(kinds), 0);
    }
}
