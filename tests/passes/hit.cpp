// OUT_HIT against a CPU ray cast: which object and triangle each pixel
// shows, and where on the triangle, for jittered height fields drawn in a
// shuffled order with rotated corners in several batches.
#include "query_scene.h"
#include "shadergen_fixture.h"

#include <surfquery/surfquery.hpp>

#include <array>
#include <cstdio>
#include <set>

namespace
{
using sqscene::kW;

/// A jittered height field: an n x n grid over [-2, 2]^2 with each vertex
/// moved within its cell and lifted by a smooth height and a random bump,
/// each cell cut along a random diagonal (counter-clockwise from +z), then
/// tilted towards the camera and placed at depth z0. The vertex list starts
/// with iPadding vertices no triangle uses and the SetTriangles list with
/// iPadding triangles on one extra vertex (zero area, never drawn), so the
/// field's vertices and triangles have indices iPadding and up.
struct Field
{
    std::vector<float> pos;     // per vertex: the unused ones, the grid, the extra one
    std::vector<float> index;   // per vertex: its own index
    std::vector<int> triangles; // the SetTriangles list
    std::vector<int> drawn;     // the drawing order: shuffled, corners rotated
    int iPadding = 0;
    bool bFirstVertex = false;   // drawn under the first-vertex provoking convention
    GLenum eMode = GL_TRIANGLES; // a strip or fan is drawn in one batch
    int Vertices() const { return static_cast<int>(index.size()); }
    int Triangles() const { return static_cast<int>(triangles.size() / 3); }
};

Field MakeField(int n, float fScale, float x0, float z0, int iPadding, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Field f;
    f.iPadding = iPadding;
    const float fCell = 4.0f / (n - 1), c = std::cos(-0.9f), s = std::sin(-0.9f);
    for (int v = 0; v < iPadding; ++v)
        f.pos.insert(f.pos.end(), {0.0f, 0.0f, -50.0f});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const float x = -2.0f + fCell * (i + 0.3f * u(rng)), y = -2.0f + fCell * (j + 0.3f * u(rng));
            const float z = 0.4f * std::sin(1.3f * x) * std::cos(0.9f * y) + 0.05f * u(rng);
            // Tilted about the x axis, so the camera on +z sees it obliquely.
            f.pos.insert(f.pos.end(), {fScale * x + x0, fScale * (c * y - s * z), fScale * (s * y + c * z) + z0});
        }
    f.pos.insert(f.pos.end(), {0.0f, 0.0f, -50.0f});
    for (int v = 0; v <= iPadding + n * n; ++v)
        f.index.push_back(static_cast<float>(v));
    f.triangles.assign(3 * static_cast<size_t>(iPadding), iPadding + n * n);
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
        {
            const int a = iPadding + j * n + i, b = a + 1, cc = a + n + 1, d = a + n;
            if (rng() & 1u)
                f.triangles.insert(f.triangles.end(), {a, b, cc, a, cc, d});
            else
                f.triangles.insert(f.triangles.end(), {a, b, d, b, cc, d});
        }
    std::vector<int> order;
    for (int t = iPadding; t < f.Triangles(); ++t)
        order.push_back(t);
    std::shuffle(order.begin(), order.end(), rng);
    for (int t : order)
    {
        const int r = static_cast<int>(rng() % 3u);
        for (int k = 0; k < 3; ++k)
            f.drawn.push_back(f.triangles[3 * t + (k + r) % 3]);
    }
    return f;
}

/// The fields the callbacks draw, by user word, with the positions they
/// draw (deformed ones for a deformed field).
std::vector<const Field*>& Fields()
{
    static std::vector<const Field*> v;
    return v;
}

// Draws the field in three batches of unequal size, index on texture set 1.
void DrawField(CIntObj*, int, int iUser)
{
    const Field& f = *Fields()[iUser];
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, f.pos.data());
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, 0, f.index.data());
    const int iTriangles = static_cast<int>(f.drawn.size() / 3);
    const int cuts[] = {0, iTriangles / 7, iTriangles / 2, iTriangles};
    if (f.bFirstVertex)
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    if (f.eMode != GL_TRIANGLES)
        glDrawElements(f.eMode, static_cast<GLsizei>(f.drawn.size()), GL_UNSIGNED_INT, f.drawn.data());
    for (int b = 0; b < 3 && f.eMode == GL_TRIANGLES; ++b)
        glDrawElements(GL_TRIANGLES, 3 * (cuts[b + 1] - cuts[b]), GL_UNSIGNED_INT, f.drawn.data() + 3 * cuts[b]);
    glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    glClientActiveTexture(GL_TEXTURE0);
    glPopClientAttrib();
}
void EncodeField(CIntObj* pObj, int iUser)
{
    DrawField(pObj, 0, iUser);
}

// The deformation of the deformed case, in GLSL and on the CPU.
const char* const kLift = "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                          "{\n"
                          "  VSDEFORM Out = In;\n"
                          "  Out.vPos.y += 0.3 * sin(2.0 * In.vPos.x);\n"
                          "  return Out;\n"
                          "}\n";
std::vector<float> Lifted(const std::vector<float>& pos)
{
    std::vector<float> out = pos;
    for (size_t v = 0; v < pos.size(); v += 3)
        out[v + 1] += 0.3f * std::sin(2.0f * pos[v]);
    return out;
}

/// What the nearest surface along one ray is: the object's id (0: none),
/// the triangle and the weights of its corners 1 and 2.
struct Hit
{
    int iId = 0, iTriangle = -1;
    double b1 = 0.0, b2 = 0.0;
    bool operator==(const Hit& o) const { return iId == o.iId && iTriangle == o.iTriangle; }
};

struct Target
{
    int iId;
    const Field* pField;
    std::vector<float> pos; // as the query draws it
};

// Nearest hit of the ray o + t d (Moller-Trumbore, in double).
Hit Cast(const std::vector<Target>& scene, const std::array<double, 3>& o, const std::array<double, 3>& d)
{
    Hit best;
    double tBest = 1e300;
    for (const Target& T : scene)
        for (int t = T.pField->iPadding; t < T.pField->Triangles(); ++t)
        {
            std::array<std::array<double, 3>, 3> P;
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    P[k][a] = T.pos[3 * T.pField->triangles[3 * t + k] + a];
            auto sub = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
                return std::array<double, 3>{p[0] - q[0], p[1] - q[1], p[2] - q[2]};
            };
            auto cross = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
                return std::array<double, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2],
                                             p[0] * q[1] - p[1] * q[0]};
            };
            auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q)
            { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
            const auto e1 = sub(P[1], P[0]), e2 = sub(P[2], P[0]), h = cross(d, e2);
            const double det = dot(e1, h);
            if (std::fabs(det) < 1e-14)
                continue;
            const auto sv = sub(o, P[0]);
            const double b1 = dot(sv, h) / det;
            const auto q = cross(sv, e1);
            const double b2 = dot(d, q) / det, tt = dot(e2, q) / det;
            if (b1 < 0 || b2 < 0 || b1 + b2 > 1 || tt <= 0 || tt >= tBest)
                continue;
            tBest = tt;
            best = {T.iId, t, b1, b2};
        }
    return best;
}

// The ray through window point (x, y) (bottom-up) under the current camera.
void Ray(double x, double y, std::array<double, 3>* pO, std::array<double, 3>* pD)
{
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    GLdouble n[3], f[3];
    gluUnProject(x, y, 0.0, mv, pr, vp, &n[0], &n[1], &n[2]);
    gluUnProject(x, y, 1.0, mv, pr, vp, &f[0], &f[1], &f[2]);
    *pO = {n[0], n[1], n[2]};
    *pD = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
}

class HitTest : public sqscene::ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        Fields().clear();
        if (!m->m_bHitShaders)
            GTEST_SKIP() << "the driver has no GLSL 1.30";
        // Depth and the position (slot 2) share the query with the hit.
        const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_HIT, LIST_END};
        ASSERT_EQ(m->SetOutputs(kinds), 0);
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {ATTR_POSITION, 2}, {LIST_END, LIST_END}};
        ASSERT_EQ(m->SetInputBindings(bindings), 0);
        sqscene::LoadCamera(sqscene::Camera::Perspective, m.get());
    }
    void TearDown() override
    {
        Fields().clear();
        ManagerTest::TearDown();
    }
    CIntObj* Add(const Field& f, const char* szDeform)
    {
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m->CreateObject(&pObj, nullptr, nullptr), 0);
        pObj->m_iUserWord = static_cast<int>(Fields().size());
        Fields().push_back(&f);
        pObj->SetEncodeCallback(EncodeField);
        pObj->SetQueryCallbacks(DrawField, nullptr);
        EXPECT_EQ(pObj->SetVertices(f.pos.data(), nullptr, nullptr, f.Vertices()), 0);
        EXPECT_EQ(pObj->SetTriangles(f.triangles.data(), f.Triangles()), 0);
        EXPECT_EQ(szDeform ? pObj->SetPreVSDeform(szDeform) : pObj->BuildPrograms(), 0)
            << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        return pObj;
    }
};

struct HITCASE
{
    const char* szName;
    int iPadding; // vertices and triangles before the field's in the lists
    bool bSecond; // a second, smaller field in front of the first
    bool bDeform; // the first field pre-deformed
    bool bLater;  // OUT_HIT in a later target group than OUT_DEPTH
    bool bFirst;  // the callback draws under the first-vertex convention
};

TEST_F(HitTest, EveryPixelShowsTheTriangleTheRayCastFinds)
{
    const HITCASE kCases[] = {
        {"one field", 0, false, false, false, false},
        {"vertex and triangle indices past 2^18", (1 << 18) + 4321, false, false, false, false},
        {"two objects", 0, true, false, false, false},
        {"deformed", 0, false, true, false, false},
        {"hit in a later group", 0, false, false, true, false},
        {"first-vertex convention", 0, false, false, false, true},
    };
    for (const HITCASE& c : kCases)
    {
        SCOPED_TRACE(c.szName);
        if (c.bLater)
        {
            // Tangents and the normal fill group 0's sampler budget.
            const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_TANGENTS, OUT_NORMAL, OUT_CURVATURE, OUT_HIT, LIST_END};
            ASSERT_EQ(m->SetOutputs(kinds), 0);
            ASSERT_GT(m->m_Layout[OUT_HIT].iGroup, m->m_Layout[OUT_DEPTH].iGroup);
        }
        Field a = MakeField(24, 1.0f, 0.0f, 0.0f, c.iPadding, 7u);
        a.bFirstVertex = c.bFirst;
        const Field b = MakeField(9, 0.45f, 0.8f, 1.2f, 0, 11u);
        std::vector<Target> scene;
        CIntObj* pA = Add(a, c.bDeform ? kLift : nullptr);
        // The hit group's programs compile and link without a word.
        const int g = m->m_Layout[OUT_HIT].iGroup;
        for (GLhandleARB h : {pA->m_hGroups[g], pA->m_hGroupsNoClip[g], pA->m_hSinglePass[g]})
        {
            if (h != 0)
            {
                EXPECT_EQ(sqtest::Diagnostics(h), "");
            }
        }
        scene.push_back({pA->GetId(), &a, c.bDeform ? Lifted(a.pos) : a.pos});
        if (c.bSecond)
            scene.push_back({Add(b, nullptr)->GetId(), &b, b.pos});

        const sqscene::Results r = sqscene::Query(*m, 0, 0, kW - 1, kW - 1);
        int iCovered = 0, iEmpty = 0, iWrong = 0;
        std::set<int> ids;
        for (int j = 3; j < r.H; j += 7)
            for (int i = 3; i < r.W; i += 7)
            {
                int px = 0, py = 0;
                sqscene::TexelToWindow(*m, i, j, &px, &py);
                std::array<double, 3> o, d;
                Ray(px + 0.5, py + 0.5, &o, &d);
                const Hit h = Cast(scene, o, d);
                // Only pixels whose neighbourhood shows the same triangle (or
                // nothing) are decided: an edge may go either way.
                bool bClear = true;
                for (const auto& off : {std::array<double, 2>{0.8, 0.0}, {-0.8, 0.0}, {0.0, 0.8}, {0.0, -0.8}})
                {
                    Ray(px + 0.5 + off[0], py + 0.5 + off[1], &o, &d);
                    bClear = bClear && Cast(scene, o, d) == h;
                }
                if (!bClear)
                    continue;
                const float fId = r.At(OUT_HIT, 0, i, j), fTri = r.At(OUT_HIT, 1, i, j);
                const float b1 = r.At(OUT_HIT, 2, i, j), b2 = r.At(OUT_HIT, 3, i, j);
                if (h.iId == 0)
                {
                    ++iEmpty;
                    iWrong += (fId != 0.0f || fTri != 0.0f || b1 != 0.0f || b2 != 0.0f);
                    continue;
                }
                ++iCovered;
                ids.insert(h.iId);
                const bool bSame = fId == static_cast<float>(h.iId) && fTri == static_cast<float>(h.iTriangle) &&
                                   std::fabs(b1 - h.b1) < 5e-4 && std::fabs(b2 - h.b2) < 5e-4;
                // The weights interpolate the corners' positions to the
                // position the query reports at the pixel.
                const Target& T = scene[h.iId == scene[0].iId ? 0 : 1];
                double fErr = 0.0;
                for (int a3 = 0; a3 < 3; ++a3)
                {
                    double p = 0.0;
                    const double w[3] = {1.0 - b1 - b2, b1, b2};
                    for (int k = 0; k < 3; ++k)
                        p += w[k] * T.pos[3 * T.pField->triangles[3 * h.iTriangle + k] + a3];
                    fErr = std::max(fErr, std::fabs(p - r.At(OUT_ATTR_RGBA, a3, i, j)));
                }
                if (!bSame || fErr > 1e-3)
                {
                    if (++iWrong <= 5)
                        ADD_FAILURE() << "pixel " << px << ", " << py << ": query (" << fId << ", " << fTri << ", "
                                      << b1 << ", " << b2 << "), ray cast (" << h.iId << ", " << h.iTriangle << ", "
                                      << h.b1 << ", " << h.b2 << "), position off by " << fErr;
                }
            }
        EXPECT_EQ(iWrong, 0);
        EXPECT_GT(iCovered, 1000);
        EXPECT_GT(iEmpty, 500);
        EXPECT_EQ(ids.size(), scene.size()) << "every object is seen";
        for (CIntObj* pObj : std::vector<CIntObj*>(m->m_Objects.begin(), m->m_Objects.end()))
            EXPECT_EQ(m->DestroyObject(pObj), 0);
        Fields().clear();
    }
}

TEST_F(HitTest, IdsAreUniqueAndComeFreeWithTheirObject)
{
    CIntObj* p[4] = {};
    for (CIntObj*& pObj : p)
        ASSERT_EQ(m->CreateObject(&pObj, nullptr, nullptr), 0);
    EXPECT_EQ(p[0]->GetId(), 1);
    EXPECT_EQ(p[1]->GetId(), 2);
    EXPECT_EQ(p[3]->GetId(), 4);
    ASSERT_EQ(m->DestroyObject(p[1]), 0);
    CIntObj* pNew = nullptr;
    ASSERT_EQ(m->CreateObject(&pNew, nullptr, nullptr), 0);
    EXPECT_EQ(pNew->GetId(), 2) << "the smallest free id";
    ASSERT_EQ(m->CreateObject(&pNew, nullptr, nullptr), 0);
    EXPECT_EQ(pNew->GetId(), 5);
}

// A square of two listed triangles, (0, 1, 2) and (1, 3, 2), facing the
// camera at distance 5, drawn as the callback's list drawn; window pixel
// (400, 250) (bottom-up) lies in triangle 1 and in the drawn (0, 1, 3).
class SquareTest : public HitTest
{
protected:
    CIntObj* AddSquare(std::vector<int> drawn, GLenum eMode = GL_TRIANGLES, bool bFirstVertex = false)
    {
        static const float kPos[] = {-1.5f, -1.5f, 0.0f, 1.5f, -1.5f, 0.0f, -1.5f, 1.5f, 0.0f, 1.5f, 1.5f, 0.0f};
        m_Square.pos.assign(kPos, kPos + 12);
        m_Square.index = {0.0f, 1.0f, 2.0f, 3.0f};
        m_Square.triangles = {0, 1, 2, 1, 3, 2};
        m_Square.drawn = std::move(drawn);
        m_Square.eMode = eMode;
        m_Square.bFirstVertex = bFirstVertex;
        return Add(m_Square, nullptr);
    }
    std::array<float, 4> QueryPixel(int px = 400, int py = 250)
    {
        const sqscene::Results r = sqscene::Query(*m, px, kW - 1 - py, px, kW - 1 - py);
        return {r.At(OUT_HIT, 0, 0, 0), r.At(OUT_HIT, 1, 0, 0), r.At(OUT_HIT, 2, 0, 0), r.At(OUT_HIT, 3, 0, 0)};
    }
    Field m_Square;
};

TEST_F(SquareTest, ATriangleNotInTheListReadsMinusOne)
{
    // The object's id, -1 and no weights.
    CIntObj* pObj = AddSquare({0, 1, 3});
    EXPECT_NE(pObj->m_hGroupsNoClip[0], 0u) << "the hit group has its variant without the clip vertex";
    const std::array<float, 4> h = QueryPixel();
    EXPECT_EQ(h[0], static_cast<float>(pObj->GetId()));
    EXPECT_EQ(h[1], -1.0f);
    EXPECT_EQ(h[2], 0.0f);
    EXPECT_EQ(h[3], 0.0f);
}

// The hit group's stages compile as GLSL 1.30, the application's
// post-deformation and pixel deformation with them.
TEST_F(SquareTest, DeformationTextsBuildInTheHitGroup)
{
    CIntObj* pObj = AddSquare({2, 1, 3});
    ASSERT_EQ(pObj->SetPostVSDeform(g_szIdentityPostVSDeform), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    ASSERT_EQ(pObj->SetPSDeform(g_szIdentityPSDeform), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    const int g = m->m_Layout[OUT_HIT].iGroup;
    ASSERT_NE(pObj->m_hGroups[g], 0u);
    EXPECT_EQ(sqtest::Diagnostics(pObj->m_hGroups[g]), "");
    const std::array<float, 4> h = QueryPixel();
    EXPECT_EQ(h[0], static_cast<float>(pObj->GetId()));
    EXPECT_EQ(h[1], 1.0f);
}

// A strip or a fan over the square, under either provoking-vertex
// convention, reports the listed triangle with the weights the triangle
// list gives.
TEST_F(SquareTest, StripsAndFansReportTheListedTriangle)
{
    AddSquare({2, 1, 3}); // triangle 1 rotated
    const std::array<float, 4> listed = QueryPixel();
    ASSERT_EQ(listed[1], 1.0f);
    ASSERT_EQ(m->DestroyObject(m->m_Objects.front()), 0);
    const struct
    {
        const char* szName;
        GLenum eMode;
        std::vector<int> drawn;
    } kCases[] = {{"strip", GL_TRIANGLE_STRIP, {0, 1, 2, 3}}, {"fan", GL_TRIANGLE_FAN, {1, 3, 2, 0}}};
    for (const auto& c : kCases)
        for (bool bFirst : {false, true})
        {
            SCOPED_TRACE(std::string(c.szName) + (bFirst ? ", first vertex" : ", last vertex"));
            CIntObj* pObj = AddSquare(c.drawn, c.eMode, bFirst);
            const std::array<float, 4> h = QueryPixel();
            EXPECT_EQ(h[0], static_cast<float>(pObj->GetId()));
            EXPECT_EQ(h[1], 1.0f);
            EXPECT_NEAR(h[2], listed[2], 1e-5);
            EXPECT_NEAR(h[3], listed[3], 1e-5);
            ASSERT_EQ(m->DestroyObject(pObj), 0);
        }
}

// Beyond the far plane under the caller's depth clamp the window shows the
// square, and so does the query.
TEST_F(SquareTest, DepthClampKeepsTheHitOfASurfaceBeyondTheFarPlane)
{
    CIntObj* pObj = AddSquare({2, 1, 3});
    glEnable(GL_DEPTH_CLAMP);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.0f, 0.0f, -25.0f); // 30 from the camera, far is 20
    // Window pixel (310, 295) lies in triangle 1 at that distance.
    const std::array<float, 4> h = QueryPixel(310, 295);
    glDisable(GL_DEPTH_CLAMP);
    EXPECT_EQ(h[0], static_cast<float>(pObj->GetId()));
    EXPECT_EQ(h[1], 1.0f);
}

// A user clip plane cuts the hit as it cuts the window.
TEST_F(SquareTest, UserClipPlanesCutTheHit)
{
    CIntObj* pObj = AddSquare({2, 1, 3});
    const struct
    {
        GLdouble plane[4];
        float fId, fTriangle;
    } kCases[] = {{{1.0, 0.0, 0.0, 0.0}, static_cast<float>(pObj->GetId()), 1.0f}, {{-1.0, 0.0, 0.0, 0.0}, 0.0f, 0.0f}};
    for (const auto& c : kCases)
    {
        glMatrixMode(GL_MODELVIEW);
        glClipPlane(GL_CLIP_PLANE0, c.plane); // eye space: the pixel lies at x = 0.96
        glEnable(GL_CLIP_PLANE0);
        const std::array<float, 4> h = QueryPixel();
        glDisable(GL_CLIP_PLANE0);
        EXPECT_EQ(h[0], c.fId) << "plane x " << c.plane[0];
        EXPECT_EQ(h[1], c.fTriangle) << "plane x " << c.plane[0];
    }
}

// The caller's textures and a mipmapping sampler object (which would make
// the one-level topology maps incomplete, fetching zeros) on the hit
// search's units change no result and come back, as does the active unit.
TEST_F(SquareTest, TheCallersUnitsAndSamplersChangeNothingAndComeBack)
{
    AddSquare({2, 1, 3}); // triangle 1 rotated
    const std::array<float, 4> calm = QueryPixel();
    EXPECT_EQ(calm[1], 1.0f);
    GLint iUnits = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
    ASSERT_GE(iUnits, 24);
    GLuint uTextures[8] = {}, uSampler = 0;
    glGenTextures(8, uTextures);
    glGenSamplers(1, &uSampler);
    glSamplerParameteri(uSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    for (int u = 0; u < 8; ++u)
    {
        glActiveTexture(GL_TEXTURE16 + u);
        glBindTexture(GL_TEXTURE_2D, uTextures[u]);
        glBindSampler(16 + u, uSampler);
    }
    glActiveTexture(GL_TEXTURE5);
    EXPECT_EQ(QueryPixel(), calm);
    GLint iActive = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    EXPECT_EQ(iActive, GL_TEXTURE5);
    for (int u = 0; u < 8; ++u)
    {
        GLint iTexture = 0, iSampler = 0;
        glActiveTexture(GL_TEXTURE16 + u);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &iTexture);
        glGetIntegerv(GL_SAMPLER_BINDING, &iSampler);
        EXPECT_EQ(static_cast<GLuint>(iTexture), uTextures[u]) << "unit " << 16 + u;
        EXPECT_EQ(static_cast<GLuint>(iSampler), uSampler) << "unit " << 16 + u;
        glBindSampler(16 + u, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteSamplers(1, &uSampler);
    glDeleteTextures(8, uTextures);
}

TEST_F(HitTest, RefusedWithoutGLSL130)
{
    const int before = m->m_iNumTargets;
    m->m_bHitShaders = false;
    const int kinds[] = {OUT_NORMAL, OUT_HIT, LIST_END};
    EXPECT_EQ(m->SetOutputs(kinds), -4);
    EXPECT_EQ(m->m_iNumTargets, before);
    EXPECT_FALSE(m->m_bOutputs[OUT_NORMAL]) << "the layout chosen before stays";
    const int depth[] = {OUT_DEPTH, LIST_END};
    EXPECT_EQ(m->SetOutputs(depth), 0) << "other kinds are still taken";
}

TEST_F(HitTest, TheFaceReadsTheHitByKindAndFindsTheObjectById)
{
    surfquery::Manager face;
    ASSERT_TRUE(face.ready());
    ASSERT_EQ(face.setInputBindings({{ATTR_TEXCOORD1, 1}}), 0);
    ASSERT_EQ(face.setOutputs({OUT_DEPTH, OUT_HIT}), 0);
    surfquery::Object* pA = nullptr;
    surfquery::Object* pB = nullptr;
    ASSERT_EQ(face.createObject(&pA), 0);
    ASSERT_EQ(face.createObject(&pB), 0);
    EXPECT_EQ(pA->getId(), 1);
    EXPECT_EQ(pB->getId(), 2);
    EXPECT_EQ(face.findObject(2), pB);
    ASSERT_EQ(face.destroyObject(pA), 0);
    EXPECT_EQ(face.findObject(1), nullptr);
    EXPECT_EQ(face.findObject(0), nullptr);
    surfquery::Results r;
    ASSERT_EQ(face.setRegion(0, 0, 3, 3), 0);
    ASSERT_EQ(face.getResults(r), 0);
    EXPECT_EQ(r.channels(OUT_HIT), 4);
}
} // namespace
