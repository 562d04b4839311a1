// Query test scenes: layered triangle soups with per-vertex attributes, the
// callbacks that draw them, a reference render of the whole window through
// a plain shader, and the comparison of query results with that render.
#ifndef SURFQUERY_TESTS_QUERY_SCENE_H
#define SURFQUERY_TESTS_QUERY_SCENE_H

#include "gl_program.h"
#include "gl_test.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sqscene
{
constexpr int kW = sqtest::kWindowSize;

/// A triangle soup: every triangle has vertices of its own, so the
/// attributes of neighbouring triangles differ and a wrong winner shows.
/// Attributes: rgba (texture set 0; alpha in [1, 2], never 0, so it marks
/// coverage), rg (texture set 2), the vertex index (texture set 1).
struct Soup
{
    std::vector<float> pos, rgba, rg, index;
    int Vertices() const { return static_cast<int>(index.size()); }
};

/// T triangles in disjoint depth layers: triangle i lies within
/// z in layer(i) +- 0.3 spacing, so no two triangles intersect and the
/// nearest surface at a pixel is unambiguous; drawn in shuffled order.
inline Soup MakeLayeredSoup(int T, unsigned seed, float fExtent = 2.6f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<int> layer(T);
    for (int i = 0; i < T; ++i)
        layer[i] = i;
    std::shuffle(layer.begin(), layer.end(), rng);
    const float fSpacing = 2.0f / T;
    Soup s;
    for (int i = 0; i < T; ++i)
    {
        const float cx = (2 * u(rng) - 1) * fExtent, cy = (2 * u(rng) - 1) * fExtent;
        const float r = 0.2f + 0.5f * u(rng);
        const float z = -1.0f + fSpacing * layer[i];
        for (int v = 0; v < 3; ++v)
        {
            const float a = 2.0944f * v + u(rng) * 1.5f;
            s.pos.insert(s.pos.end(),
                         {cx + r * std::cos(a), cy + r * std::sin(a), z + 0.3f * fSpacing * (2 * u(rng) - 1)});
            s.rgba.insert(s.rgba.end(), {u(rng), u(rng), u(rng), 1.0f + u(rng)});
            s.rg.insert(s.rg.end(), {u(rng), u(rng)});
            s.index.push_back(static_cast<float>(s.Vertices()));
        }
    }
    return s;
}

/// Draws a soup from client arrays: positions, rgba on texture set 0, the
/// index on set 1, rg on set 2, and rgba again as the colour.
inline void DrawSoup(const Soup& s, const float* pPositions = nullptr)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, pPositions != nullptr ? pPositions : s.pos.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, s.rgba.data());
    const struct
    {
        GLenum eUnit;
        int iSize;
        const float* p;
    } sets[] = {{GL_TEXTURE0, 4, s.rgba.data()}, {GL_TEXTURE1, 1, s.index.data()}, {GL_TEXTURE2, 2, s.rg.data()}};
    for (const auto& set : sets)
    {
        glClientActiveTexture(set.eUnit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(set.iSize, GL_FLOAT, 0, set.p);
    }
    glDrawArrays(GL_TRIANGLES, 0, s.Vertices());
    glClientActiveTexture(GL_TEXTURE0);
    glPopClientAttrib();
}

/// The soups the callbacks draw, by user word.
inline std::vector<const Soup*>& Soups()
{
    static std::vector<const Soup*> v;
    return v;
}
inline void QueryCallback(CIntObj* pObj, int, int iUser)
{
    DrawSoup(*Soups()[iUser]);
    (void)pObj;
}
inline void EncodeCallback(CIntObj* pObj, int iUser)
{
    QueryCallback(pObj, 0, iUser);
}
inline void CustomCallback(CIntObj* pObj, int iUser)
{
    QueryCallback(pObj, 0, iUser);
}

/// rg on slot 0, the index on slot 1, rgba on slot 2.
inline const INPUTBINDING* SoupBindings()
{
    static const INPUTBINDING kBindings[] = {
        {ATTR_TEXCOORD2, 0}, {ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, LIST_END}};
    return kBindings;
}

/// Registers soup s with the manager (user word = its place in Soups()).
inline CIntObj* AddSoup(CIntManager& m, const Soup& s)
{
    CIntObj* pObj = nullptr;
    EXPECT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
    if (pObj == nullptr)
        return nullptr;
    pObj->m_iUserWord = static_cast<int>(Soups().size());
    Soups().push_back(&s);
    pObj->SetEncodeCallback(EncodeCallback);
    pObj->SetQueryCallbacks(QueryCallback, CustomCallback);
    EXPECT_EQ(pObj->SetVertices(s.pos.data(), nullptr, nullptr, s.Vertices()), 0);
    std::vector<int> tri(s.Vertices());
    for (int i = 0; i < s.Vertices(); ++i)
        tri[i] = i;
    EXPECT_EQ(pObj->SetTriangles(tri.data(), s.Vertices() / 3), 0);
    // A new object has no programs until a configuration call or a
    // deformation setter builds them.
    EXPECT_EQ(pObj->BuildPrograms(), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    return pObj;
}

enum class Camera
{
    Perspective,
    Orthographic
};

/// Loads the camera: 60-degree (or +-3 orthographic) view from (0, 0, 5),
/// near 1, far 20, and hands the planes to the manager.
inline void LoadCamera(Camera cam, CIntManager* pMan)
{
    glViewport(0, 0, kW, kW);
    if (cam == Camera::Perspective)
    {
        sqtest::LoadPerspectiveView(pMan);
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3.0, 3.0, -3.0, 3.0, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    if (pMan != nullptr)
    {
        pMan->SetNearPlane(1.0f);
        pMan->SetFarPlane(20.0f);
    }
}

/// Per window pixel (row 0 at the bottom): depth, rg, rgba; rgba.a = 0
/// where nothing covers the pixel.
struct Image
{
    std::vector<float> depth, rg, rgba;
    float Depth(int x, int y) const { return depth[y * kW + x]; }
    const float* RG(int x, int y) const { return &rg[2 * (y * kW + x)]; }
    const float* RGBA(int x, int y) const { return &rgba[4 * (y * kW + x)]; }
};

/// Builds a program from sources; fails the test on a compile or link error.
inline GLuint BuildProgram(const char* szVS, const char* szFS)
{
    std::string log;
    const GLuint p = sqtest::BuildProgram(szVS, szFS, &log);
    EXPECT_EQ(log, "");
    return p;
}

/// Renders soups (with their positions replaced by pPositions[i] when
/// given) into a window-sized float framebuffer with depth, through a plain
/// shader under the current camera and user clip planes, and reads it back.
/// bReversedDepth: the camera's depth grows towards the viewer (depth
/// cleared to 0, GL_GEQUAL), else depth cleared to 1 with GL_LEQUAL.
inline Image RenderReference(const std::vector<const Soup*>& soups, const std::vector<const float*>& positions = {},
                             bool bReversedDepth = false)
{
    static const char* kVS = "#version 120\n"
                             "void main() {\n"
                             "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                             "  gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;\n"
                             "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                             "  gl_TexCoord[2] = gl_MultiTexCoord2;\n"
                             "}\n";
    static const char* kFS = "#version 120\n"
                             "void main() {\n"
                             "  gl_FragData[0] = vec4(gl_FragCoord.z, gl_TexCoord[2].xy, 1.0);\n"
                             "  gl_FragData[1] = gl_TexCoord[0];\n"
                             "}\n";
    GLuint fb = 0, depth = 0, tex[2] = {0, 0};
    glGenFramebuffersEXT(1, &fb);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    glGenTextures(2, tex);
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, tex[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, kW, kW, 0, GL_RGBA, GL_FLOAT, nullptr);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, tex[i], 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffersEXT(1, &depth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, kW, kW);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth);
    const GLenum bufs[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
    glDrawBuffers(2, bufs);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClearColor(0, 0, 0, 0);
    glClearDepth(bReversedDepth ? 0.0 : 1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(bReversedDepth ? GL_GEQUAL : GL_LEQUAL);
    GLuint prog = BuildProgram(kVS, kFS);
    glUseProgram(prog);
    for (size_t i = 0; i < soups.size(); ++i)
        DrawSoup(*soups[i], i < positions.size() ? positions[i] : nullptr);
    glUseProgram(0);
    glDeleteProgram(prog);
    glPopAttrib();

    Image img;
    std::vector<float> t0(4 * kW * kW);
    img.rgba.resize(4 * kW * kW);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadPixels(0, 0, kW, kW, GL_RGBA, GL_FLOAT, t0.data());
    glReadBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glReadPixels(0, 0, kW, kW, GL_RGBA, GL_FLOAT, img.rgba.data());
    img.depth.resize(kW * kW);
    img.rg.resize(2 * kW * kW);
    for (int i = 0; i < kW * kW; ++i)
    {
        img.depth[i] = t0[4 * i];
        img.rg[2 * i] = t0[4 * i + 1];
        img.rg[2 * i + 1] = t0[4 * i + 2];
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &fb);
    glDeleteRenderbuffersEXT(1, &depth);
    glDeleteTextures(2, tex);
    return img;
}

/// The results of the last query: one buffer per target, and the reads of
/// one kind's channel at a texel of the region.
struct Results
{
    int W = 0, H = 0;
    std::vector<std::vector<float>> targets;
    const CIntManager* pMan = nullptr;
    /// Channel ch of kind at texel (i, j); OUT_CUSTOM reads the last target.
    float At(int kind, int ch, int i, int j) const
    {
        if (kind == OUT_CUSTOM)
            return targets.back()[4 * (j * W + i) + ch];
        const OUTPUTLAYOUT& L = pMan->m_Layout[kind];
        return targets[L.iTarget[ch]][4 * (j * W + i) + L.iChannel[ch]];
    }
};

/// A manager made for each test, with the list of soups emptied around it.
class ManagerTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        Soups().clear();
        m = std::make_unique<CIntManager>();
        ASSERT_TRUE(m->m_bReady);
    }
    void TearDown() override
    {
        m.reset();
        Soups().clear();
        GLTest::TearDown();
    }
    std::unique_ptr<CIntManager> m;
};

/// The same, set up for the outputs depth, RG and RGBA attribute with the
/// soup bindings.
class AttributeQueryTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        const int kinds[] = {OUT_ATTR_RGBA, OUT_DEPTH, OUT_ATTR_RG, LIST_END};
        ASSERT_EQ(m->SetOutputs(kinds), 0);
        ASSERT_EQ(m->SetInputBindings(SoupBindings()), 0);
    }
};

/// Sets the region, runs the query and reads every target back.
inline Results Query(CIntManager& m, int x0, int y0, int x1, int y1)
{
    Results r;
    r.pMan = &m;
    EXPECT_EQ(m.SetRegion(x0, y0, x1, y1), 0);
    r.W = m.m_iX1 - m.m_iX0 + 1;
    r.H = m.m_iY1 - m.m_iY0 + 1;
    EXPECT_EQ(m.RunQuery(), 0);
    r.targets.assign(m.m_iNumTargets, std::vector<float>(4 * r.W * r.H, -7.0f));
    std::vector<float*> ptrs;
    for (auto& t : r.targets)
        ptrs.push_back(t.data());
    EXPECT_EQ(m.GetResults(ptrs.data()), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the query raised a GL error";
    return r;
}

/// Window pixel (bottom-up) of texel (i, j) of the region's targets.
inline void TexelToWindow(const CIntManager& m, int i, int j, int* px, int* py)
{
    *px = m.m_iX0 + i;
    *py = kW - 1 - (m.m_iY1 - j);
}

/// Distance in pixels from the centre of window pixel (px, py) to the
/// nearest projected edge of any triangle of the soups under the current
/// camera.
inline double DistanceToNearestEdge(const std::vector<const Soup*>& soups, const std::vector<const float*>& positions,
                                    int px, int py)
{
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    const double cx = px + 0.5, cy = py + 0.5;
    double best = 1e30;
    for (size_t k = 0; k < soups.size(); ++k)
    {
        const float* p = k < positions.size() && positions[k] != nullptr ? positions[k] : soups[k]->pos.data();
        for (int t = 0; t < soups[k]->Vertices() / 3; ++t)
        {
            double w[3][3];
            for (int v = 0; v < 3; ++v)
            {
                const float* q = p + 9 * t + 3 * v;
                gluProject(q[0], q[1], q[2], mv, pr, vp, &w[v][0], &w[v][1], &w[v][2]);
            }
            for (int e = 0; e < 3; ++e)
            {
                const double* a = w[e];
                const double* b = w[(e + 1) % 3];
                const double dx = b[0] - a[0], dy = b[1] - a[1];
                const double len2 = dx * dx + dy * dy;
                double s = len2 > 0 ? ((cx - a[0]) * dx + (cy - a[1]) * dy) / len2 : 0;
                s = std::min(1.0, std::max(0.0, s));
                best = std::min(best, std::hypot(cx - a[0] - s * dx, cy - a[1] - s * dy));
            }
        }
    }
    return best;
}

/// A value expected at a texel from the reference pixel (rg, rgba).
using Expect = float (*)(const float* rg, const float* rgba);

/// One reported channel and its expected value.
struct Channel
{
    int iKind;
    int iChannel;
    Expect fn;
    float fTol;
};

/// Compares every texel of r with the reference: coverage (rgba alpha of
/// the reference vs the coverage channel), depth within 1e-5 and every
/// listed channel within its tolerance. Texels that differ must have their
/// centre on a projected edge (within 0.01 pixel); at most 0.1 % of the
/// region's texels (and at most one for regions under 1000 texels) may.
/// Returns the number of texels the query reports covered.
inline int CompareWithReference(const Results& r, const Image& ref, const std::vector<Channel>& channels,
                                const std::vector<const Soup*>& soups, const std::vector<const float*>& positions,
                                const std::string& what)
{
    const CIntManager& m = *r.pMan;
    const int iAllowed = std::max(1, r.W * r.H / 1000);
    int iBad = 0, iCovered = 0;
    for (int j = 0; j < r.H; ++j)
        for (int i = 0; i < r.W; ++i)
        {
            int px, py;
            TexelToWindow(m, i, j, &px, &py);
            const bool bRefCovered = ref.RGBA(px, py)[3] != 0.0f;
            const bool bCovered = r.At(OUT_ATTR_RGBA, 3, i, j) != 0.0f;
            iCovered += bCovered;
            bool bOk = bRefCovered == bCovered;
            if (bOk && bCovered)
            {
                bOk = std::fabs(r.At(OUT_DEPTH, 0, i, j) - ref.Depth(px, py)) <= 1e-5f;
                for (const Channel& c : channels)
                    bOk = bOk &&
                          std::fabs(r.At(c.iKind, c.iChannel, i, j) - c.fn(ref.RG(px, py), ref.RGBA(px, py))) <= c.fTol;
            }
            else if (bOk)
            {
                for (int t = 0; t < m.m_iNumTargets; ++t)
                    for (int ch = 0; ch < 4; ++ch)
                        bOk = bOk && r.targets[t][4 * (j * r.W + i) + ch] == 0.0f;
            }
            if (bOk || ++iBad > iAllowed + 10) // past the allowance the count says it
                continue;
            const double d = DistanceToNearestEdge(soups, positions, px, py);
            EXPECT_LT(d, 0.01) << what << ": texel (" << i << ", " << j << ") = window pixel (" << px << ", " << py
                               << ") differs from the reference off any edge; covered " << bCovered << " vs "
                               << bRefCovered << ", depth " << r.At(OUT_DEPTH, 0, i, j) << " vs " << ref.Depth(px, py);
        }
    EXPECT_LE(iBad, iAllowed) << what << ": texels differing on edges";
    return iCovered;
}
} // namespace sqscene

#endif
