// The two query paths of a deformed object (the encode pass and the
// single-pass group programs) and the encode cache, each checked against an
// object of the other kind set up alike: every output equal, and the stored
// positions current for every reader.
#include "deform_fixtures.h"
#include "gl_program.h"
#include "gl_test.h"
#include "meshgen.h"
#include "views.h"
#include <cmath>
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using sqtest::kBend;
using sqtest::MESH;
constexpr int kW = sqtest::kWindowSize;
constexpr int kSide = 96; // the region: kSide x kSide pixels at the window's centre

// A tube bent by g_fBendRadius with its texture coordinates (column, ring
// fractions) on set 0 and its index on set 1.
MESH BendTube(double r)
{
    MESH m = sqtest::MakeTube(24, 12, 3.0, r);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 12; ++j)
            m.vUV.insert(m.vUV.end(), {i / 23.0f, j / 12.0f});
    return m;
}

// Twists the tube about its axis by g_fTwist radians per unit of x before
// bending it: a second text that reads the same parameter's neighbour.
const char* const kTwistBend = "uniform float g_fBendRadius;\n"
                               "uniform float g_fTwist;\n"
                               "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                               "{\n"
                               "  VSDEFORM Out = In;\n"
                               "  float c = cos(g_fTwist * In.vPos.x), s = sin(g_fTwist * In.vPos.x);\n"
                               "  vec2 yz = vec2(c * In.vPos.y - s * In.vPos.z, s * In.vPos.y + c * In.vPos.z);\n"
                               "  float fAngle = In.vPos.x / g_fBendRadius;\n"
                               "  float fRadial = g_fBendRadius - yz.x;\n"
                               "  Out.vPos.xyz = vec3(fRadial * cos(fAngle), fRadial * sin(fAngle), yz.y);\n"
                               "  return Out;\n"
                               "}\n";
// Pushes every vertex along z by the red channel of g_sBump at its texture
// coordinate, after the bend.
const char* const kBumpBend =
    "uniform float g_fBendRadius;\n"
    "uniform sampler2D g_sBump;\n"
    "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
    "{\n"
    "  VSDEFORM Out = In;\n"
    "  float fAngle = In.vPos.x / g_fBendRadius;\n"
    "  float fRadial = g_fBendRadius - In.vPos.y;\n"
    "  float fBump = texture2DLod(g_sBump, In.vTex0.xy, 0.0).r;\n"
    "  Out.vPos.xyz = vec3(fRadial * cos(fAngle), fRadial * sin(fAngle), In.vPos.z + fBump);\n"
    "  return Out;\n"
    "}\n";
// Lifts the bent tube along z by a tenth of the modelview's x translation:
// a deformation that reads the modelview the passes give it.
const char* const kViewBend =
    "uniform float g_fBendRadius;\n"
    "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
    "{\n"
    "  VSDEFORM Out = In;\n"
    "  float fAngle = In.vPos.x / g_fBendRadius;\n"
    "  float fRadial = g_fBendRadius - In.vPos.y;\n"
    "  Out.vPos.xyz = vec3(fRadial * cos(fAngle), fRadial * sin(fAngle), In.vPos.z + 0.1 * gl_ModelViewMatrix[3].x);\n"
    "  return Out;\n"
    "}\n";
const char* const kTiltPost = "PSDEFORM fPostVSDeform( PSDEFORM In )\n"
                              "{\n  PSDEFORM Out = In;\n  Out.vPos.z += 0.25 * Out.vPos.x;\n  return Out;\n}\n";
const char* const kMixPixel = "PSDEFORM fPSDeform( PSDEFORM In )\n"
                              "{\n  PSDEFORM Out = In;\n"
                              "  Out.vTex0 = vec4(In.vTex0.xy * 2.0, In.vPos.xy);\n  return Out;\n}\n";

// The mesh every object's callbacks draw, and how many encode callbacks ran.
const MESH* g_pDrawn = nullptr;
int g_iEncodes = 0;
void Encode(CIntObj*, int)
{
    ++g_iEncodes;
    sqtest::DrawMesh(*g_pDrawn);
}
void DrawQuery(CIntObj*, int, int)
{
    sqtest::DrawMesh(*g_pDrawn);
}
void EncodeScaled(CIntObj*, int)
{
    ++g_iEncodes;
    glPushMatrix();
    MESH m = *g_pDrawn;
    for (float& f : m.vPos)
        f *= 1.25f;
    sqtest::DrawMesh(m);
    glPopMatrix();
}

// One manager with its objects, all drawing g_pDrawn; bend radius 2 + 0.5 i
// for object i.
struct SCENE
{
    std::unique_ptr<CIntManager> pMan;
    std::vector<CIntObj*> objects;
};

const INPUTBINDING kBindings[] = {{ATTR_POSITION, 0}, {ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};

class DeformPaths : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_Tube = BendTube(0.3);
        g_pDrawn = &m_Tube;
        // Orthographic, looking down z at the bent tube (x near 2).
        sqtest::LoadOrthoView(2.0, nullptr, 2.0f);
    }
    void TearDown() override
    {
        for (SCENE* p : {&m_A, &m_B})
        {
            if (p->pMan)
                p->pMan->DeleteGeometryPrograms();
            p->pMan.reset();
        }
        GLTest::TearDown();
    }
    // A scene of iObjects objects with the pre-deformation szPre and the
    // optional post and pixel deformations; iAttachments > 0 caps the colour
    // attachments (several target groups).
    void Make(SCENE& s, const int* piKinds, const char* szPre, const char* szPost, const char* szPixel,
              int iObjects = 1, int iAttachments = 0)
    {
        s.pMan = std::make_unique<CIntManager>();
        ASSERT_TRUE(s.pMan->m_bReady);
        if (iAttachments > 0)
            s.pMan->m_iMaxColorAttachments = iAttachments;
        ASSERT_EQ(s.pMan->SetOutputs(piKinds), 0);
        ASSERT_EQ(s.pMan->SetInputBindings(kBindings), 0);
        s.pMan->SetNearPlane(1.0f);
        s.pMan->SetFarPlane(10.0f);
        ASSERT_EQ(s.pMan->SetRegion(300 - kSide / 2, 300 - kSide / 2, 299 + kSide / 2, 299 + kSide / 2), 0);
        for (int i = 0; i < iObjects; ++i)
        {
            CIntObj* pObj = nullptr;
            ASSERT_EQ(s.pMan->CreateObject(&pObj, nullptr, nullptr), 0);
            pObj->SetEncodeCallback(Encode);
            pObj->SetQueryCallbacks(DrawQuery, nullptr);
            ASSERT_EQ(pObj->SetPreVSDeform(szPre), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
            if (szPost != nullptr)
            {
                ASSERT_EQ(pObj->SetPostVSDeform(szPost), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
            }
            if (szPixel != nullptr)
            {
                ASSERT_EQ(pObj->SetPSDeform(szPixel), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
            }
            ASSERT_EQ(pObj->SetVertices(m_Tube.vPos.data(), m_Tube.vUV.data(), nullptr, m_Tube.NumVertices()), 0);
            ASSERT_EQ(pObj->SetTriangles(m_Tube.vTri.data(), m_Tube.NumTriangles()), 0);
            if (szPre != nullptr)
                SetRadius(pObj, 2.0f + 0.5f * i);
            s.objects.push_back(pObj);
        }
    }
    static void SetRadius(CIntObj* pObj, float fRadius)
    {
        ASSERT_EQ(pObj->SetDeformParameter("g_fBendRadius", 1, 1, &fRadius), 0);
    }
    // Every channel of every target after a query.
    static std::vector<float> Query(SCENE& s)
    {
        EXPECT_EQ(s.pMan->RunQuery(), 0);
        std::vector<float> all(static_cast<size_t>(s.pMan->m_iNumTargets) * 4 * kSide * kSide);
        std::vector<float*> ptrs;
        for (int t = 0; t < s.pMan->m_iNumTargets; ++t)
            ptrs.push_back(all.data() + static_cast<size_t>(t) * 4 * kSide * kSide);
        EXPECT_EQ(s.pMan->GetResults(ptrs.data()), 0);
        return all;
    }
    // The window's depth after fnDraw (which draws into it).
    static std::vector<float> WindowDepth(const std::function<void()>& fnDraw)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        fnDraw();
        glDisable(GL_DEPTH_TEST);
        std::vector<float> d(kW * kW);
        glReadPixels(0, 0, kW, kW, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        return d;
    }
    static int Covered(const std::vector<float>& d)
    {
        int n = 0;
        for (float f : d)
            n += f < 1.0f ? 1 : 0;
        return n;
    }
    MESH m_Tube;
    SCENE m_A, m_B;
};

const int kPlain[] = {OUT_DEPTH, OUT_ATTR_RG, OUT_ATTR_RGBA, LIST_END};

// Every output of the single-pass path equals the two-pass path's, bit for
// bit: the same deformation, arithmetic and depth, whatever else the
// programs run, over several groups and objects and after a parameter
// changed between queries, and for an object without a pre-deformation. No
// encode callback runs on the single-pass path.
TEST_F(DeformPaths, SinglePassGivesEveryOutputOfTheTwoPassPath)
{
    const struct
    {
        const char* szName;
        const char* szPre;
        const char* szPost;
        const char* szPixel;
        int iObjects, iAttachments;
        bool bClipPlane;
    } kCases[] = {
        {"pre-deformation", kBend, nullptr, nullptr, 1, 0, false},
        {"pre, post and pixel deformations", kBend, kTiltPost, kMixPixel, 1, 0, false},
        {"two target groups", kBend, kTiltPost, kMixPixel, 1, 1, false},
        {"three objects", kBend, kTiltPost, nullptr, 3, 0, false},
        {"a texture read by the deformation", kBumpBend, nullptr, kMixPixel, 2, 0, false},
        {"a user clip plane", kBend, kTiltPost, nullptr, 1, 0, true},
        {"a deformation that reads the modelview", kViewBend, nullptr, kMixPixel, 2, 0, false},
        // The identity applied to the callback's vertices, against the
        // positions given to SetVertices read from the map.
        {"no pre-deformation", nullptr, kTiltPost, kMixPixel, 2, 0, false},
        {"no pre-deformation, two target groups", nullptr, nullptr, nullptr, 1, 1, false},
    };
    GLuint uBump = 0;
    glGenTextures(1, &uBump);
    glBindTexture(GL_TEXTURE_2D, uBump);
    const float fBump[4] = {0.0f, 0.2f, 0.4f, 0.1f};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 2, 2, 0, GL_RED, GL_FLOAT, fBump);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    const MESH tube = m_Tube;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.szName);
        // Undeformed objects get the tube bent as kBend bends it (radius 2),
        // so that it covers the region.
        m_Tube = tube;
        for (size_t i = 0; c.szPre == nullptr && i + 2 < m_Tube.vPos.size(); i += 3)
        {
            const float fAngle = m_Tube.vPos[i] / 2.0f, fRadial = 2.0f - m_Tube.vPos[i + 1];
            m_Tube.vPos[i] = fRadial * std::cos(fAngle);
            m_Tube.vPos[i + 1] = fRadial * std::sin(fAngle);
        }
        Make(m_A, kPlain, c.szPre, c.szPost, c.szPixel, c.iObjects, c.iAttachments);
        Make(m_B, kPlain, c.szPre, c.szPost, c.szPixel, c.iObjects, c.iAttachments);
        if (c.iAttachments == 1)
        {
            EXPECT_GE(m_A.pMan->m_iNumGroups, 2);
        }
        for (SCENE* p : {&m_A, &m_B})
            for (CIntObj* pObj : p->objects)
                if (c.szPre == kBumpBend)
                {
                    ASSERT_EQ(pObj->SetDeformTexture("g_sBump", uBump), 0);
                }
        for (CIntObj* pObj : m_A.objects)
        {
            pObj->EnableSinglePassDeform(true);
            EXPECT_NE(pObj->m_hSinglePass[0], 0u);
        }
        // Eye space x <= 0.1: the plane cuts the tube inside the region.
        const GLdouble dPlane[4] = {-1.0, 0.0, 0.0, 0.1};
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glClipPlane(GL_CLIP_PLANE0, dPlane);
        glPopMatrix();
        if (c.bClipPlane)
            glEnable(GL_CLIP_PLANE0);
        for (float fRadius : {2.0f, 2.15f})
        {
            for (SCENE* p : {&m_A, &m_B})
                if (c.szPre != nullptr)
                    SetRadius(p->objects[0], fRadius);
            g_iEncodes = 0;
            const std::vector<float> a = Query(m_A);
            EXPECT_EQ(g_iEncodes, 0) << "the single-pass path runs no encode callback";
            const std::vector<float> b = Query(m_B);
            ASSERT_EQ(a.size(), b.size());
            int iDiffer = 0, iCovered = 0;
            for (size_t i = 0; i < a.size(); ++i)
            {
                iDiffer += a[i] != b[i] ? 1 : 0;
                iCovered += b[i] != 0.0f ? 1 : 0;
            }
            EXPECT_EQ(iDiffer, 0) << "radius " << fRadius;
            EXPECT_GT(iCovered, kSide * kSide / (c.bClipPlane ? 8 : 4)) << "the tube covers the region";
        }
        glDisable(GL_CLIP_PLANE0);
        m_A.pMan.reset();
        m_B.pMan.reset();
        m_A.objects.clear();
        m_B.objects.clear();
    }
    glDeleteTextures(1, &uBump);
}

// After a single-pass query that follows a change, each reader of the stored
// positions sees the latest pose: the display pass, the application's
// program set up by ApplyDeformation, the position map after
// UpdateDeformation, and a later query with a derived output.
TEST_F(DeformPaths, EveryReaderOfTheStoredPositionsSeesTheLatestPose)
{
    Make(m_A, kPlain, kBend, nullptr, nullptr);
    Make(m_B, kPlain, kBend, nullptr, nullptr);
    CIntObj* pA = m_A.objects[0];
    CIntObj* pB = m_B.objects[0];
    pA->EnableSinglePassDeform(true);
    for (SCENE* p : {&m_A, &m_B})
    {
        Query(*p);
        SetRadius(p->objects[0], 3.0f);
        Query(*p);
    }
    // The map itself, once brought up to date.
    ASSERT_EQ(pA->UpdateDeformation(), 0);
    const int S = pA->m_iVtMapSize;
    EXPECT_EQ(sqtest::ReadMap(pA->m_uPositionMap, S, 4, m_Tube.NumVertices()),
              sqtest::ReadMap(pB->m_uPositionMap, S, 4, m_Tube.NumVertices()));

    // The display pass and the application's own program, after another
    // change and a single-pass query.
    for (SCENE* p : {&m_A, &m_B})
    {
        SetRadius(p->objects[0], 2.25f);
        Query(*p);
    }
    const std::vector<float> dA = WindowDepth([&] { m_A.pMan->Render(); });
    const std::vector<float> dB = WindowDepth([&] { m_B.pMan->Render(); });
    EXPECT_GT(Covered(dB), 1000);
    EXPECT_EQ(dA, dB) << "Render";

    const std::string vs = std::string("#version 120\n") + CIntObj::GetDeformedVertexSource() +
                           "void main() {\n  vec4 p; vec3 n;\n  fDeformedVertex(gl_MultiTexCoord1.x, p, n);\n"
                           "  gl_Position = gl_ModelViewProjectionMatrix * p;\n}\n";
    const GLuint uProgram =
        sqtest::BuildProgram(vs.c_str(), "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_NE(uProgram, 0u);
    for (SCENE* p : {&m_A, &m_B})
    {
        SetRadius(p->objects[0], 2.5f);
        Query(*p);
    }
    const auto AppDraw = [&](CIntObj* pObj)
    {
        EXPECT_EQ(pObj->ApplyDeformation(uProgram), 0);
        sqtest::DrawMesh(m_Tube);
        glUseProgram(0);
    };
    const std::vector<float> aA = WindowDepth([&] { AppDraw(pA); });
    const std::vector<float> aB = WindowDepth([&] { AppDraw(pB); });
    EXPECT_GT(Covered(aB), 1000);
    EXPECT_EQ(aA, aB) << "ApplyDeformation";
    glDeleteProgram(uProgram);

    // A query with a derived output reads the map and the maps made from it.
    for (SCENE* p : {&m_A, &m_B})
    {
        SetRadius(p->objects[0], 2.0f);
        Query(*p);
        const int kDerived[] = {OUT_DEPTH, OUT_NORMAL, LIST_END};
        ASSERT_EQ(p->pMan->SetOutputs(kDerived), 0);
    }
    EXPECT_EQ(Query(m_A), Query(m_B)) << "a query with normals";

    // Without the geometry programs the normals cannot be made: refused as
    // RunQuery refuses, with no encode callback run.
    ASSERT_EQ(m_A.pMan->DeleteGeometryPrograms(), 0);
    g_iEncodes = 0;
    EXPECT_EQ(pA->UpdateDeformation(), -5);
    EXPECT_EQ(g_iEncodes, 0);
    EXPECT_NE(std::string(m_A.pMan->GetErrorText()).find("UpdateDeformation"), std::string::npos);
}

// With the encode cache on, a query runs no encode pass while nothing
// changed, and each change made through the library reaches the next query:
// every output equals that of an object without the cache. A change the
// library cannot see (what the callbacks draw) reaches it after
// UpdateDeformation.
TEST_F(DeformPaths, TheEncodeCacheMissesNoChange)
{
    const int kDerived[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_NORMAL, OUT_CURVATURE, LIST_END};
    const int kMore[] = {OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR3, LIST_END};
    Make(m_A, kDerived, kBend, nullptr, nullptr);
    Make(m_B, kDerived, kBend, nullptr, nullptr);
    m_A.objects[0]->EnableEncodeCache(true);
    GLuint uBump[2] = {0, 0};
    glGenTextures(2, uBump);
    for (int k = 0; k < 2; ++k)
    {
        const float fBump[4] = {0.1f * k, 0.3f, 0.0f, 0.2f * k};
        glBindTexture(GL_TEXTURE_2D, uBump[k]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 2, 2, 0, GL_RED, GL_FLOAT, fBump);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const MESH thin = BendTube(0.2);
    MESH flipped = m_Tube;
    for (size_t i = 0; i < flipped.vTri.size(); i += 3)
        std::swap(flipped.vTri[i + 1], flipped.vTri[i + 2]);
    MESH moved = m_Tube; // drawn by the callbacks, unseen by the library
    for (size_t i = 2; i < moved.vPos.size(); i += 3)
        moved.vPos[i] += 0.05f * moved.vPos[i - 2];
    const struct
    {
        const char* szName;
        std::function<void(CIntObj*)> fnChange;
    } kChanges[] = {
        {"a parameter", [](CIntObj* p) { SetRadius(p, 2.1f); }},
        {"vertices (the callbacks draw them too)",
         [&](CIntObj* p)
         {
             g_pDrawn = &thin;
             p->SetVertices(thin.vPos.data(), thin.vUV.data(), nullptr, thin.NumVertices());
         }},
        {"triangles", [&](CIntObj* p) { p->SetTriangles(flipped.vTri.data(), flipped.NumTriangles()); }},
        {"the deformation text",
         [](CIntObj* p)
         {
             const float fTwist = 0.5f;
             p->SetPreVSDeform(kTwistBend);
             p->SetDeformParameter("g_fTwist", 1, 1, &fTwist);
         }},
        {"a texture's text",
         [&](CIntObj* p)
         {
             p->SetPreVSDeform(kBumpBend);
             p->SetDeformTexture("g_sBump", uBump[0]);
         }},
        {"a texture", [&](CIntObj* p) { p->SetDeformTexture("g_sBump", uBump[1]); }},
        {"the outputs", [&](CIntObj* p) { p->m_pManager->SetOutputs(kMore); }},
        {"the fitting radius", [](CIntObj* p) { p->SetFitScale(0.25f); }},
        {"a text that reads the modelview", [](CIntObj* p) { p->SetPreVSDeform(kViewBend); }},
        {"the current modelview it reads",
         [](CIntObj*)
         {
             glMatrixMode(GL_MODELVIEW);
             glLoadIdentity();
             glTranslatef(-2.1f, 0.0f, -5.0f);
         }},
        {"the object's modelview it reads",
         [](CIntObj* p)
         {
             const float fView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.9f, 0, -5, 1};
             p->SetModelViewMatrix(fView);
         }},
        {"the encode callback", [](CIntObj* p) { p->SetEncodeCallback(EncodeScaled); }},
        {"the pre-deformation switched off", [](CIntObj* p) { p->EnablePreVSDeform(false); }},
        {"the pre-deformation switched on", [](CIntObj* p) { p->EnablePreVSDeform(true); }},
        {"what the callbacks draw, then UpdateDeformation",
         [&](CIntObj* p)
         {
             g_pDrawn = &moved;
             if (p->m_bEncodeCache)
             {
                 EXPECT_EQ(p->UpdateDeformation(), 0);
             }
         }},
    };
    std::vector<float> last = Query(m_B);
    EXPECT_EQ(Query(m_A), last);
    g_iEncodes = 0;
    Query(m_A);
    EXPECT_EQ(g_iEncodes, 0) << "nothing changed: no encode pass";
    for (const auto& c : kChanges)
    {
        SCOPED_TRACE(c.szName);
        c.fnChange(m_A.objects[0]);
        c.fnChange(m_B.objects[0]);
        const std::vector<float> b = Query(m_B);
        EXPECT_EQ(Query(m_A), b);
        EXPECT_NE(b, last) << "the change shows in the results";
        last = b;
    }
    glDeleteTextures(2, uBump);
}
} // namespace
