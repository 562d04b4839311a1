// Pick projection: a point the application's camera shows at the centre of a
// region pixel lands, through the pick projection and a viewport of the
// region's size, at the centre of the matching target texel, at the same
// window depth.
#include "gl_test.h"
#include <surfquery/IntManager.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace
{
using PickProjection = GLTest;

struct CAMERA
{
    const char* szName;
    bool bOrtho;
};

void LoadCamera(const CAMERA& cam)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (cam.bOrtho)
        glOrtho(-3.0, 4.0, -2.5, 3.5, 1.0, 20.0);
    else
        gluPerspective(60.0, 1.0, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Checks every pixel of the region (rows from the top) at two depths.
void CheckRegion(CIntManager& m, int x0, int y0, int x1, int y1)
{
    GLdouble P[16], I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLint v[4];
    glGetDoublev(GL_PROJECTION_MATRIX, P);
    glGetIntegerv(GL_VIEWPORT, v);
    ASSERT_EQ(m.SetRegion(x0, y0, x1, y1), 0);
    const int W = x1 - x0 + 1, H = y1 - y0 + 1;
    const float* K = m.m_fPickProjection;
    for (int row = y0; row <= y1; ++row)
        for (int col = x0; col <= x1; ++col)
            for (double zWin : {0.25, 0.9})
            {
                GLdouble e[3];
                ASSERT_TRUE(gluUnProject(col + 0.5, v[3] - row - 0.5, zWin, I, P, v, &e[0], &e[1], &e[2]));
                double c[4];
                for (int i = 0; i < 4; ++i)
                    c[i] = K[i] * e[0] + K[4 + i] * e[1] + K[8 + i] * e[2] + K[12 + i];
                const double tx = (c[0] / c[3] + 1.0) * 0.5 * W;
                const double ty = (c[1] / c[3] + 1.0) * 0.5 * H;
                const double tz = (c[2] / c[3] + 1.0) * 0.5;
                EXPECT_NEAR(tx, col - x0 + 0.5, 1e-3) << col << "," << row;
                EXPECT_NEAR(ty, y1 - row + 0.5, 1e-3) << col << "," << row << " (target rows count from the bottom)";
                EXPECT_NEAR(tz, zWin, 1e-5);
            }
}

TEST_F(PickProjection, RegionPixelsLandOnTheirTexelCentres)
{
    const CAMERA cameras[] = {{"perspective", false}, {"orthographic", true}};
    const int regions[][4] = {{300, 300, 300, 300}, {0, 0, 0, 0},      {599, 599, 599, 599},
                              {10, 20, 13, 21},     {590, 5, 599, 40}, {100, 400, 227, 527}};
    for (const CAMERA& cam : cameras)
    {
        SCOPED_TRACE(cam.szName);
        LoadCamera(cam);
        CIntManager m;
        ASSERT_TRUE(m.m_bReady);
        m.SetNearPlane(1.0f);
        m.SetFarPlane(20.0f);
        for (const auto& r : regions)
        {
            SCOPED_TRACE(::testing::Message() << r[0] << "," << r[1] << "," << r[2] << "," << r[3]);
            CheckRegion(m, r[0], r[1], r[2], r[3]);
        }
    }
}

TEST_F(PickProjection, DemoCameraFrustumSpansThePixelUnderThePointer)
{
    LoadCamera({"perspective", false});
    CIntManager m;
    m.SetNearPlane(1.0f);
    m.SetFarPlane(20.0f);
    ASSERT_EQ(m.SetRegion(300, 300, 300, 300), 0);
    // Near plane half-height tan(30 deg): window x 300..301, y 299..300.
    const double h = std::tan(M_PI / 6.0), px = 2.0 * h / 600.0;
    const double l = -h + 300 * px, r = l + px, b = -h + 299 * px, t = b + px;
    const float* K = m.m_fPickProjection;
    EXPECT_NEAR(K[0], 2.0 / (r - l), 1e-1);
    EXPECT_NEAR(K[8], (r + l) / (r - l), 1e-3);
    EXPECT_NEAR(K[9], (t + b) / (t - b), 1e-3);
    EXPECT_GT(K[5], 0.0f) << "top above bottom";
    EXPECT_FLOAT_EQ(K[11], -1.0f);
}

TEST_F(PickProjection, PlanesRebuildOnlyOnChangeAndKeepTheMatrixMode)
{
    LoadCamera({"perspective", false});
    CIntManager m;
    m.SetNearPlane(1.0f);
    float before[16];
    for (int i = 0; i < 16; ++i)
        before[i] = m.m_fPickProjection[i];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    m.SetNearPlane(1.0f); // same value: nothing is rebuilt
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m_fPickProjection[i], before[i]);
    GLint iMode = 0;
    m.SetFarPlane(50.0f);
    glGetIntegerv(GL_MATRIX_MODE, &iMode);
    EXPECT_EQ(iMode, GL_MODELVIEW) << "the caller's matrix mode is kept";
}

// A value that is not a positive distance is not stored (the projection's
// own plane holds), and planes that would put the far one before the near
// one are not applied: the pick projection is the one of the projection's
// own planes, never the identity.
TEST_F(PickProjection, PlanesThatAreNotDistancesLeaveTheProjectionsOwn)
{
    LoadCamera({"perspective", false});
    CIntManager m;
    ASSERT_EQ(m.SetRegion(290, 290, 310, 310), 0);
    float own[16];
    for (int i = 0; i < 16; ++i)
        own[i] = m.m_fPickProjection[i];
    const struct
    {
        float fNear, fFar, fStoredNear, fStoredFar;
    } planes[] = {{5.0f, 5.0f, 5.0f, 5.0f}, {-1.0f, 20.0f, 0.0f, 20.0f},  {1.0f, -2.0f, 1.0f, 0.0f},
                  {NAN, NAN, 0.0f, 0.0f},   {INFINITY, 0.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 30.0f, 0.0f},
                  {0.0f, 0.5f, 0.0f, 0.5f}};
    for (const auto& p : planes)
    {
        m.SetNearPlane(p.fNear);
        m.SetFarPlane(p.fFar);
        EXPECT_EQ(m.m_fNear, p.fStoredNear);
        EXPECT_EQ(m.m_fFar, p.fStoredFar);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m_fPickProjection[i], own[i], 1e-5 * std::max(1.0f, std::fabs(own[i])))
                << p.fNear << " " << p.fFar << " element " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
