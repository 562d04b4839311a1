// Queries in views that do not span the window: an offset view, four
// quadrants and two side-by-side halves of the 600 x 600 window, each
// against a reference render of the view, at regions along every edge of
// the view and past them; and the debug overlay's region quad in a view.
#include "query_scene.h"

#include <memory>

namespace
{
using namespace sqscene;

float RG0(const float* rg, const float*)
{
    return rg[0];
}
template <int C> float RGBA(const float*, const float* rgba)
{
    return rgba[C];
}
const std::vector<Channel> kAttributes = {
    {OUT_ATTR_RG, 0, RG0, 1e-4f}, {OUT_ATTR_RGBA, 0, RGBA<0>, 1e-4f}, {OUT_ATTR_RGBA, 3, RGBA<3>, 1e-4f}};

// A viewport (bottom-up, as glViewport takes it) and whether the window's
// height is told to the manager; without it the view's top edge counts as
// the window's top, which is right only for views at the window's top.
struct VIEW
{
    const char* szName;
    int x, y, w, h;
    bool bWindowHeight;
};
const VIEW kViews[] = {
    {"offset 0,100 600x500", 0, 100, 600, 500, false},
    {"offset, height given", 0, 100, 600, 500, true},
    {"top-left quadrant", 0, 300, 300, 300, false},
    {"top-right quadrant", 300, 300, 300, 300, true},
    {"bottom-left quadrant", 0, 0, 300, 300, true},
    {"bottom-right quadrant", 300, 0, 300, 300, true},
    {"left half", 0, 0, 300, 600, false},
    {"right half", 300, 0, 300, 600, true},
};

// The view's viewport and a perspective camera of its aspect.
void LoadView(const VIEW& v, CIntManager& m)
{
    glViewport(v.x, v.y, v.w, v.h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(v.w) / v.h, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    m.SetNearPlane(1.0f);
    m.SetFarPlane(20.0f);
    ASSERT_EQ(m.SetWindowHeight(v.bWindowHeight ? kW : 0), 0);
}

using Views = AttributeQueryTest;

TEST_F(Views, RegionsAlongEveryEdgeMatchTheViewsReference)
{
    const Soup a = MakeLayeredSoup(3000, 7, 3.4f);
    ASSERT_NE(AddSoup(*m, a), nullptr);
    for (const VIEW& v : kViews)
    {
        SCOPED_TRACE(v.szName);
        LoadView(v, *m);
        const Image ref = RenderReference({&a});
        // The view's pixels in window rows counted from the top.
        const int L = v.x, R = v.x + v.w - 1, T = kW - v.y - v.h, B = kW - 1 - v.y;
        const int cx = (L + R) / 2, cy = (T + B) / 2;
        // Asked for, and what the view clamps it to.
        const struct
        {
            int x0, y0, x1, y1, e0, f0, e1, f1;
        } regions[] = {
            {L, T, L + 4, T + 4, L, T, L + 4, T + 4},                  // corners
            {R - 4, T, R, T + 4, R - 4, T, R, T + 4},                  //
            {L, B - 4, L + 4, B, L, B - 4, L + 4, B},                  //
            {R - 4, B - 4, R, B, R - 4, B - 4, R, B},                  //
            {cx - 3, T - 20, cx + 3, T + 2, cx - 3, T, cx + 3, T + 2}, // past each edge
            {cx - 3, B - 2, cx + 3, B + 20, cx - 3, B - 2, cx + 3, B}, //
            {L - 20, cy - 3, L + 2, cy + 3, L, cy - 3, L + 2, cy + 3}, //
            {R - 2, cy - 3, R + 20, cy + 3, R - 2, cy - 3, R, cy + 3}, //
            {cx, cy, cx, cy, cx, cy, cx, cy},                          // centre
            {cx - 40, cy - 30, cx + 40, cy + 30, cx - 40, cy - 30, cx + 40, cy + 30},
        };
        int iCovered = 0, iTexels = 0;
        for (const auto& g : regions)
        {
            const std::string what = std::string(v.szName) + " region (" + std::to_string(g.x0) + ", " +
                                     std::to_string(g.y0) + ", " + std::to_string(g.x1) + ", " + std::to_string(g.y1) +
                                     ")";
            const Results r = Query(*m, g.x0, g.y0, g.x1, g.y1);
            int got[4];
            m->GetRegion(&got[0], &got[1], &got[2], &got[3]);
            const int expect[4] = {g.e0, g.f0, g.e1, g.f1};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(got[k], expect[k]) << what << ": corner value " << k;
            iCovered += CompareWithReference(r, ref, kAttributes, {&a}, {}, what);
            iTexels += r.W * r.H;
        }
        EXPECT_GT(iCovered, iTexels / 2) << "the scene covers most of the view";
    }
}

TEST_F(Views, SetWindowHeightRefusesNegativeHeights)
{
    ASSERT_EQ(m->SetWindowHeight(kW), 0);
    EXPECT_EQ(m->SetWindowHeight(-1), -1);
    EXPECT_EQ(m->m_iWindowHeight, kW) << "a refused height changes nothing";
    EXPECT_EQ(m->SetWindowHeight(0), 0);
    EXPECT_EQ(m->m_iWindowHeight, 0);
}

// In the bottom-left quadrant, the overlay lays the first target over the
// region's own window pixels: each shows its texel's value (depth, rg.r,
// rg.g saturated), and the pixels around the region keep the clear colour.
TEST_F(Views, OverlayCoversTheRegionInASplitView)
{
    const Soup a = MakeLayeredSoup(3000, 8, 3.4f);
    ASSERT_NE(AddSoup(*m, a), nullptr);
    const VIEW v = kViews[4];
    LoadView(v, *m);
    const int x0 = 200, y0 = 420, x1 = 219, y1 = 431; // rows from the window's top
    const Results r = Query(*m, x0, y0, x1, y1);
    ASSERT_EQ(r.W, 20);
    ASSERT_EQ(r.H, 12);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    m->DrawDebugOverlay();
    std::vector<float> window(3 * kW * kW);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kW, kW, GL_RGB, GL_FLOAT, window.data());
    auto Shown = [&](int x, int yTop, int c) { return window[3 * ((kW - 1 - yTop) * kW + x) + c]; };
    for (int j = 0; j < r.H; ++j)
        for (int i = 0; i < r.W; ++i)
            for (int c = 0; c < 3; ++c)
            {
                const float t = std::min(1.0f, std::max(0.0f, r.targets[0][4 * (j * r.W + i) + c]));
                EXPECT_NEAR(Shown(x0 + i, y1 - j, c), t, 0.01f) << "texel " << i << ", " << j;
            }
    const int around[][2] = {{x0 - 1, y0}, {x1 + 1, y1}, {x0, y0 - 1}, {x1, y1 + 1}};
    for (const auto& p : around)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Shown(p[0], p[1], c), 0.5f, 0.01f) << "pixel " << p[0] << ", " << p[1];
}
} // namespace
