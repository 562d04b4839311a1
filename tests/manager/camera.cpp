// The application's own camera: every invertible projection, given through
// the fixed-function stacks or through SetProjectionMatrix and
// SetModelViewMatrix with the stacks at identity, is picked as a full-window
// reference render shows it at every pixel; the planes are the projection's
// own unless the application sets them.
#include "query_scene.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
using namespace sqscene;

// ---- column-major matrices, by their textbook definitions ----------------
struct Matrix
{
    double m[16];
    double& operator()(int r, int c) { return m[4 * c + r]; }
    double operator()(int r, int c) const { return m[4 * c + r]; }
};

Matrix Diagonal(double x, double y, double z, double w = 1.0)
{
    Matrix a{};
    a(0, 0) = x, a(1, 1) = y, a(2, 2) = z, a(3, 3) = w;
    return a;
}

Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix p{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                p(r, c) += a(r, k) * b(k, c);
    return p;
}

// glFrustum and glOrtho.
Matrix Frustum(double l, double r, double b, double t, double n, double f)
{
    Matrix a{};
    a(0, 0) = 2 * n / (r - l), a(0, 2) = (r + l) / (r - l);
    a(1, 1) = 2 * n / (t - b), a(1, 2) = (t + b) / (t - b);
    a(2, 2) = -(f + n) / (f - n), a(2, 3) = -2 * f * n / (f - n);
    a(3, 2) = -1;
    return a;
}
Matrix Ortho(double l, double r, double b, double t, double n, double f)
{
    Matrix a = Diagonal(2 / (r - l), 2 / (t - b), -2 / (f - n));
    a(0, 3) = -(r + l) / (r - l), a(1, 3) = -(t + b) / (t - b), a(2, 3) = -(f + n) / (f - n);
    return a;
}
// gluPerspective(fovy, 1, n, f), and its limit for f -> infinity.
Matrix Perspective(double fovy, double n, double f)
{
    const double h = n * std::tan(fovy * M_PI / 360.0);
    return Frustum(-h, h, -h, h, n, f);
}
Matrix InfinitePerspective(double fovy, double n)
{
    Matrix a = Perspective(fovy, n, 2 * n);
    a(2, 2) = -1, a(2, 3) = -2 * n;
    return a;
}
Matrix Translate(double x, double y, double z)
{
    Matrix a = Diagonal(1, 1, 1);
    a(0, 3) = x, a(1, 3) = y, a(2, 3) = z;
    return a;
}
// Rotation by deg degrees in the plane of axes i -> j.
Matrix Rotate(int i, int j, double deg)
{
    const double c = std::cos(deg * M_PI / 180.0), s = std::sin(deg * M_PI / 180.0);
    Matrix a = Diagonal(1, 1, 1);
    a(i, i) = c, a(i, j) = -s, a(j, i) = s, a(j, j) = c;
    return a;
}
// x += a (z - z0), y += b (z - z0): receding lines drawn at an angle.
Matrix Shear(double a, double b, double z0)
{
    Matrix s = Diagonal(1, 1, 1);
    s(0, 2) = a, s(1, 2) = b, s(0, 3) = -a * z0, s(1, 3) = -b * z0;
    return s;
}

std::array<float, 16> Floats(const Matrix& a)
{
    std::array<float, 16> f{};
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<float>(a.m[i]);
    return f;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void LoadStacks(const float* pProjection, const float* pModelView)
{
    glViewport(0, 0, kW, kW);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(pProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(pModelView);
}

// The camera looks at the soups from 5 units away, turned a little.
const std::array<float, 16> kModelView = Floats(Translate(0, 0, -5) * Rotate(1, 2, 15) * Rotate(2, 0, -20));

float RGBA0(const float*, const float* rgba)
{
    return rgba[0];
}
float RG1(const float* rg, const float*)
{
    return rg[1];
}
const std::vector<Channel> kChannels = {{OUT_ATTR_RGBA, 0, RGBA0, 1e-4f}, {OUT_ATTR_RG, 1, RG1, 1e-4f}};

struct Region
{
    int x0, y0, x1, y1;
};
const Region k101 = {250, 260, 350, 360}, kWholeView = {0, 0, kW - 1, kW - 1};

class CameraTest : public AttributeQueryTest
{
protected:
    void SetUp() override
    {
        AttributeQueryTest::SetUp();
        a = MakeLayeredSoup(1200, 11);
        b = MakeLayeredSoup(1200, 12);
        pA = AddSoup(*m, a);
        pB = AddSoup(*m, b);
        ASSERT_TRUE(pA != nullptr && pB != nullptr);
    }
    // Queries region g (the camera as set up by the caller), then compares
    // with ref under the stacks (P, MV), which the edge test reads; returns
    // the covered texels.
    int QueryAndCompare(const Region& g, const Image& ref, const float* P, const std::string& what)
    {
        const Results r = Query(*m, g.x0, g.y0, g.x1, g.y1);
        LoadStacks(P, kModelView.data());
        const int iCovered = CompareWithReference(r, ref, kChannels, {&a, &b}, {}, what);
        EXPECT_GT(iCovered, r.W * r.H / 4) << what << ": the scene covers much of the region";
        return iCovered;
    }
    Soup a, b;
    CIntObj *pA = nullptr, *pB = nullptr;
};

struct PROJECTION
{
    const char* szName;
    Matrix P;
    bool bReversedDepth; // the window clears depth to 0 and keeps the greatest
};
const PROJECTION kProjections[] = {
    {"perspective", Perspective(60, 1, 20), false},
    {"orthographic", Ortho(-3, 3, -3, 3, 1, 20), false},
    {"off-axis", Frustum(-0.35, 0.7, -0.45, 0.5, 1, 20), false},
    {"oblique (cavalier)", Ortho(-3, 3, -3, 3, 1, 20) * Shear(0.7071, 0.7071, -5), false},
    {"rolled", Perspective(60, 1, 20) * Rotate(0, 1, 25), false},
    {"mirrored", Diagonal(-1, 1, 1) * Perspective(60, 1, 20), false},
    {"reversed-Z", Diagonal(1, 1, -1) * Perspective(60, 1, 20), true},
    {"infinite far plane", InfinitePerspective(60, 1), false},
    {"reversed-Z, infinite far plane", Diagonal(1, 1, -1) * InfinitePerspective(60, 1), true},
};

// No plane is set: the projection's own planes hold.
TEST_F(CameraTest, EveryProjectionIsPickedAsTheWindowShowsIt)
{
    for (const PROJECTION& proj : kProjections)
    {
        const std::array<float, 16> P = Floats(proj.P);
        LoadStacks(P.data(), kModelView.data());
        const Image ref = RenderReference({&a, &b}, {}, proj.bReversedDepth);
        for (bool bMatrices : {false, true})
        {
            const std::string what = std::string(proj.szName) + (bMatrices ? ", matrices" : ", stacks");
            ASSERT_EQ(m->SetProjectionMatrix(bMatrices ? P.data() : nullptr), 0) << what;
            for (CIntObj* pObj : {pA, pB})
                ASSERT_EQ(pObj->SetModelViewMatrix(bMatrices ? kModelView.data() : nullptr), 0);
            for (const Region& g : {k101, kWholeView})
            {
                if (bMatrices)
                    LoadStacks(kIdentity, kIdentity);
                QueryAndCompare(g, ref, P.data(), what + (g.x1 == kW - 1 ? ", whole view" : ", 101 x 101"));
            }
        }
    }
}

// Planes replace the projection's own where set; a plane that is not a
// positive distance, or a pair with far before near, leaves the
// projection's own.
TEST_F(CameraTest, PlanesAreTheProjectionsOwnUnlessSet)
{
    const double kInf = std::numeric_limits<double>::infinity(), kNaN = std::nan("");
    const Matrix kGluPerspective = Perspective(40, 2, 30); // gluPerspective(40, 1, 2, 30)
    const Matrix kFlipZ = Diagonal(1, 1, -1);
    const struct
    {
        const char* szName;
        Matrix P;
        double fNear, fFar;
        Matrix Seen; // the projection the query must match
        bool bReversedDepth;
    } cases[] = {
        {"none set", kGluPerspective, 0, 0, kGluPerspective, false},
        {"both set", kGluPerspective, 4.5, 5.5, Perspective(40, 4.5, 5.5), false},
        {"near alone", kGluPerspective, 4.5, 0, Perspective(40, 4.5, 30), false},
        {"far alone", kGluPerspective, 0, 5.2, Perspective(40, 2, 5.2), false},
        {"infinite far", kGluPerspective, 4.5, kInf, InfinitePerspective(40, 4.5), false},
        {"not distances", kGluPerspective, kNaN, -1, kGluPerspective, false},
        {"far before near", kGluPerspective, 40, 0, kGluPerspective, false},
        {"orthographic", Ortho(-3, 3, -3, 3, 1, 20), 4.5, 5.5, Ortho(-3, 3, -3, 3, 4.5, 5.5), false},
        {"reversed-Z stays reversed", kFlipZ * kGluPerspective, 4.5, 5.5, kFlipZ * Perspective(40, 4.5, 5.5), true},
    };
    for (const auto& c : cases)
    {
        const std::array<float, 16> P = Floats(c.P), seen = Floats(c.Seen);
        LoadStacks(seen.data(), kModelView.data());
        const Image ref = RenderReference({&a, &b}, {}, c.bReversedDepth);
        LoadStacks(P.data(), kModelView.data());
        m->SetNearPlane(static_cast<float>(c.fNear));
        m->SetFarPlane(static_cast<float>(c.fFar));
        QueryAndCompare(kWholeView, ref, seen.data(), c.szName);
    }
}

// A refused matrix changes nothing: the stored camera stays (the stacks,
// at identity, are not read); null goes back to the stacks.
TEST_F(CameraTest, RefusedMatricesChangeNothingAndNullGoesBackToTheStacks)
{
    const std::array<float, 16> P = Floats(Perspective(60, 1, 20));
    LoadStacks(P.data(), kModelView.data());
    const Image ref = RenderReference({&a, &b});
    ASSERT_EQ(m->SetProjectionMatrix(P.data()), 0);
    for (CIntObj* pObj : {pA, pB})
        ASSERT_EQ(pObj->SetModelViewMatrix(kModelView.data()), 0);
    LoadStacks(kIdentity, kIdentity);
    ASSERT_EQ(m->SetRegion(k101.x0, k101.y0, k101.x1, k101.y1), 0);
    const std::vector<float> pick(m->m_fPickProjection, m->m_fPickProjection + 16);

    std::array<float, 16> nan = P, inf = P, zero{}, rows = P;
    nan[5] = std::nanf("");
    inf[0] = std::numeric_limits<float>::infinity();
    for (int c = 0; c < 4; ++c)
        rows[4 * c + 3] = rows[4 * c + 2]; // w row = depth row
    const struct
    {
        const char* szName;
        std::array<float, 16> M;
    } refused[] = {{"NaN entry", nan},
                   {"infinite entry", inf},
                   {"zero matrix", zero},
                   {"near plane 0", Floats(Perspective(60, 0, 20))},
                   {"two equal rows", rows}};
    for (const auto& r : refused)
    {
        EXPECT_EQ(m->SetProjectionMatrix(r.M.data()), -1) << r.szName;
        EXPECT_EQ(pA->SetModelViewMatrix(r.M.data()), -1) << r.szName;
    }
    ASSERT_EQ(m->SetRegion(k101.x0, k101.y0, k101.x1, k101.y1), 0);
    EXPECT_EQ(std::vector<float>(m->m_fPickProjection, m->m_fPickProjection + 16), pick);
    LoadStacks(kIdentity, kIdentity);
    QueryAndCompare(k101, ref, P.data(), "after the refusals");

    const std::array<float, 16> P2 = Floats(Frustum(-0.35, 0.7, -0.45, 0.5, 1, 20));
    LoadStacks(P2.data(), kModelView.data());
    const Image ref2 = RenderReference({&a, &b});
    ASSERT_EQ(m->SetProjectionMatrix(nullptr), 0);
    for (CIntObj* pObj : {pA, pB})
        ASSERT_EQ(pObj->SetModelViewMatrix(nullptr), 0);
    QueryAndCompare(k101, ref2, P2.data(), "back to the stacks");
}
} // namespace
