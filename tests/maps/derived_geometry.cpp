// Derived geometry on the GPU: normals, tangent frames, principal curvatures
// and the curvature tensors recomputed by the sub-passes, checked per vertex
// against analytic spheres, tori and an ellipsoid.
#include "geometry_fixture.h"
#include "meshgen.h"
#include "scoped_dir.h"
#include "vec3.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>

using sqtest::MESH;

namespace
{
const double kPi = 3.14159265358979323846;

using sqtest::AngleDeg;
using sqtest::At;
using sqtest::Cross;
using sqtest::Dot;
using sqtest::Unit;
using sqtest::V3;

// Frame rule of the tensor programs, in double.
void Frame(V3 n, V3& u, V3& w)
{
    u = {0, -1, 0};
    if (n.z > -0.9999999)
    {
        double a = 1.0 / (1.0 + n.z);
        u = {1.0 - n.x * n.x * a, -n.x * n.y * a, -n.x};
    }
    u = Unit(u - Dot(u, n) * n);
    w = Cross(n, u);
}

// Analytic surface point: position, unit normal and principal frame.
struct SURFACE
{
    V3 p, n, d1, d2;
    double k1, k2;
};
SURFACE TorusAt(double th, double ph)
{
    const double R = 2.0, r = 0.5;
    SURFACE s;
    double rho = R + r * std::cos(ph);
    s.p = {rho * std::cos(th), rho * std::sin(th), r * std::sin(ph)};
    s.n = {std::cos(ph) * std::cos(th), std::cos(ph) * std::sin(th), std::sin(ph)};
    s.d1 = {-std::sin(ph) * std::cos(th), -std::sin(ph) * std::sin(th), std::cos(ph)};
    s.d2 = {-std::sin(th), std::cos(th), 0.0};
    s.k1 = 1.0 / r;
    s.k2 = std::cos(ph) / rho;
    return s;
}
void TorusParams(V3 p, double& th, double& ph)
{
    th = std::atan2(p.y, p.x);
    ph = std::atan2(p.z, std::sqrt(p.x * p.x + p.y * p.y) - 2.0);
}
// (e, f, g) of a principal frame's form in the frame (u, w).
void Form(const SURFACE& s, V3 u, V3 w, double* II)
{
    double a1 = Dot(s.d1, u), b1 = Dot(s.d1, w), a2 = Dot(s.d2, u), b2 = Dot(s.d2, w);
    II[0] = s.k1 * a1 * a1 + s.k2 * a2 * a2;
    II[1] = s.k1 * a1 * b1 + s.k2 * a2 * b2;
    II[2] = s.k1 * b1 * b1 + s.k2 * b2 * b2;
}
V3 Rotate(V3 x, V3 n, V3 m)
{
    V3 axis = Cross(n, m);
    return Dot(n, m) * x + Cross(axis, x) + (Dot(axis, x) / (1.0 + Dot(n, m))) * axis;
}
// Analytic (a, b, c, d) of the torus at (th, ph): central differences of the
// form along u and w with the frame carried by the smallest rotation.
void TorusTensor3(double th, double ph, double* C)
{
    SURFACE s = TorusAt(th, ph);
    V3 u, w;
    Frame(s.n, u, w);
    const double h = 1e-4, rho = 2.0 + 0.5 * std::cos(ph);
    double D[2][3];
    V3 dirs[2] = {u, w};
    for (int k = 0; k < 2; ++k)
    {
        double dth = h * Dot(dirs[k], s.d2) / rho, dph = h * Dot(dirs[k], s.d1) / 0.5;
        double IIp[3], IIm[3];
        SURFACE sp = TorusAt(th + dth, ph + dph), sm = TorusAt(th - dth, ph - dph);
        Form(sp, Rotate(u, s.n, sp.n), Rotate(w, s.n, sp.n), IIp);
        Form(sm, Rotate(u, s.n, sm.n), Rotate(w, s.n, sm.n), IIm);
        for (int c = 0; c < 3; ++c)
            D[k][c] = (IIp[c] - IIm[c]) / (2 * h);
    }
    C[0] = D[0][0];
    C[1] = 0.5 * (D[0][1] + D[1][0]);
    C[2] = 0.5 * (D[0][2] + D[1][1]);
    C[3] = D[1][2];
}

// Mean and maximum of one error measure, printed and recorded.
struct STAT
{
    std::string sName;
    double fMeanLimit, fMaxLimit;
    double fSum = 0.0, fMax = 0.0;
    long lCount = 0;
    void Add(double e)
    {
        fSum += e;
        fMax = std::max(fMax, e);
        ++lCount;
    }
    double Mean() const { return lCount ? fSum / lCount : 0.0; }
};

void Report(const std::string& sCase, const STAT& s)
{
    std::printf("%-28s %-22s mean %.3g (limit %.3g)  max %.3g (limit %.3g)  n=%ld\n", sCase.c_str(), s.sName.c_str(),
                s.Mean(), s.fMeanLimit, s.fMax, s.fMaxLimit, s.lCount);
    ::testing::Test::RecordProperty(sCase + " " + s.sName, std::to_string(s.Mean()) + " / " + std::to_string(s.fMax));
    EXPECT_GT(s.lCount, 0) << sCase << " " << s.sName;
    EXPECT_LE(s.Mean(), s.fMeanLimit) << sCase << " " << s.sName;
    EXPECT_LE(s.fMax, s.fMaxLimit) << sCase << " " << s.sName;
}

// Everything the sub-passes wrote, read back per vertex.
struct DERIVED
{
    std::vector<float> vNormal, vTangent, vK1, vK2, vT2, vT3;
};

// Every map of a equal to b's, exactly.
void ExpectSameMaps(const DERIVED& a, const DERIVED& b)
{
    const std::vector<float>* pairs[][2] = {{&a.vNormal, &b.vNormal}, {&a.vTangent, &b.vTangent}, {&a.vK1, &b.vK1},
                                            {&a.vK2, &b.vK2},         {&a.vT2, &b.vT2},           {&a.vT3, &b.vT3}};
    for (auto& pair : pairs)
    {
        ASSERT_EQ(pair[0]->size(), pair[1]->size());
        double fWorst = 0.0;
        for (size_t i = 0; i < pair[0]->size(); ++i)
            fWorst = std::max(fWorst, double(std::fabs((*pair[0])[i] - (*pair[1])[i])));
        EXPECT_EQ(fWorst, 0.0) << "map " << (&pair - &pairs[0]);
    }
}

class GeometryTest : public GeometryProgramsTest
{
protected:
    // A standalone object with the mesh's maps; released by Release.
    CIntObj* Make(const MESH& mesh)
    {
        CIntObj* pObj = new CIntObj(m_pMgr, nullptr, nullptr);
        sqtest::UploadMesh(pObj, mesh);
        return pObj;
    }
    static void Release(CIntObj* pObj)
    {
        sqtest::ReleaseMesh(pObj);
        delete pObj;
    }

    // Runs the sub-passes in the encode pass's order under its GL state (the
    // vertex pass's fit fills the tensor maps); with bRefit the tensor
    // passes then fit again in the frame of the normals.
    static DERIVED Run(CIntObj* pObj, bool bTangents, bool bRefit = false)
    {
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (bTangents)
        {
            pObj->FaceTBNPass();
            pObj->VertexTBNPass();
        }
        else
        {
            pObj->FaceNormalPass();
            pObj->VertexNormalPass();
        }
        if (bRefit)
        {
            pObj->Tensor2Pass();
            pObj->Tensor3Pass();
        }
        GLint iProgram = -1, iFramebuffer = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &iProgram);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &iFramebuffer);
        EXPECT_EQ(iProgram, 0) << "a sub-pass left its program current";
        EXPECT_EQ(iFramebuffer, 0) << "a sub-pass left the object's framebuffer bound";
        const int S = pObj->m_iVtMapSize, n = pObj->m_iNumVertices;
        DERIVED d;
        d.vNormal = sqtest::ReadMap(pObj->m_uNormalMap, S, 3, n);
        d.vTangent = sqtest::ReadMap(pObj->m_uTangentMap, S, 4, n);
        d.vK1 = sqtest::ReadMap(pObj->m_uCurvatureMap1, S, 4, n);
        d.vK2 = sqtest::ReadMap(pObj->m_uCurvatureMap2, S, 4, n);
        d.vT2 = sqtest::ReadMap(pObj->m_uTensor2Map, S, 3, n);
        d.vT3 = sqtest::ReadMap(pObj->m_uTensor3Map, S, 4, n);
        return d;
    }
};

bool AllFinite(const DERIVED& d)
{
    for (const std::vector<float>* pv : {&d.vNormal, &d.vTangent, &d.vK1, &d.vK2, &d.vT2, &d.vT3})
        for (float f : *pv)
            if (!std::isfinite(f))
                return false;
    return true;
}

// Per-vertex truth of one case; returns false to leave the vertex out.
struct TRUTH
{
    bool bForm = false; // (e, f, g) is known: II below
    double II[3];
    V3 n;
    double k1, k2;
    V3 d1;
    bool bDirection; // principal direction 1 is defined (not umbilic)
    double C[4];
    bool bTensor3;
};
using TRUTHFN = std::function<bool(V3 p, TRUTH& t)>;

bool SphereTruth(V3 p, TRUTH& t)
{
    t.n = Unit(p);
    t.k1 = t.k2 = 1.0;
    t.bDirection = false;
    t.C[0] = t.C[1] = t.C[2] = t.C[3] = 0.0;
    t.bTensor3 = true;
    return true;
}
bool TorusTruth(V3 p, TRUTH& t)
{
    double th, ph;
    TorusParams(p, th, ph);
    SURFACE s = TorusAt(th, ph);
    t.n = s.n;
    t.k1 = s.k1;
    t.k2 = s.k2;
    t.d1 = s.d1;
    t.bDirection = true;
    V3 u, w;
    Frame(s.n, u, w);
    Form(s, u, w, t.II);
    t.bForm = true;
    TorusTensor3(th, ph, t.C);
    t.bTensor3 = true;
    return true;
}

// Limits of one case: {mean, max}; a negative mean skips the measure.
struct LIMITS
{
    double normal[2], k1[2], k2[2], dir1[2], t3[2];
    // Error of the frame-independent magnitude sqrt((a^2 + 3 b^2 + 3 c^2 +
    // d^2) / 3) of the third-order tensor.
    double c3[2] = {-1, -1};
    // Error of the second-order tensor's components; the larger of the k1
    // and k2 limits when not given.
    double t2[2] = {-1, -1};
};

double C3Magnitude(double a, double b, double c, double d)
{
    return std::sqrt((a * a + 3 * b * b + 3 * c * c + d * d) / 3.0);
}

// Per-vertex errors of one case against its truth, one STAT per measure in
// the order of MEASURE (limits from lim); lOrder counts vertices with
// k1 < k2.
enum MEASURE
{
    M_NORMAL,
    M_K1,
    M_K2,
    M_DIR1,
    M_T3,
    M_C3,
    M_T2,
    M_FRAME,
    M_COUNT
};
std::vector<STAT> Measure(const MESH& mesh, const DERIVED& d, const TRUTHFN& fnTruth, const LIMITS& lim, long& lOrder)
{
    STAT sN{"normal angle (deg)", lim.normal[0], lim.normal[1]}, sK1{"k1", lim.k1[0], lim.k1[1]},
        sK2{"k2", lim.k2[0], lim.k2[1]}, sD{"direction 1 (deg)", lim.dir1[0], lim.dir1[1]},
        sC{"tensor3 |error|", lim.t3[0], lim.t3[1]},
        sF{"tensor2 |error|", lim.t2[0] >= 0.0 ? lim.t2[0] : std::max(lim.k1[0], lim.k2[0]),
           lim.t2[1] >= 0.0 ? lim.t2[1] : std::max(lim.k1[1], lim.k2[1])},
        sFrame{"|d1 x d2 - n|", 1e-5, 1e-4}, sC3{"c3 magnitude", lim.c3[0], lim.c3[1]};
    lOrder = 0;
    for (int v = 0; v < mesh.NumVertices(); ++v)
    {
        TRUTH t;
        if (!fnTruth(At(mesh.vPos, v, 3), t))
            continue;
        V3 n = At(d.vNormal, v, 3);
        sN.Add(AngleDeg(n, t.n));
        sK1.Add(std::fabs(d.vK1[4 * v + 3] - t.k1));
        sK2.Add(std::fabs(d.vK2[4 * v + 3] - t.k2));
        V3 dd = Cross(At(d.vK1, v, 4), At(d.vK2, v, 4)) - n;
        sFrame.Add(std::sqrt(Dot(dd, dd)));
        lOrder += d.vK1[4 * v + 3] >= d.vK2[4 * v + 3] ? 0 : 1;
        // The frame rule turns fast near n = (0, 0, -1): componentwise
        // tensor errors there measure the frame, not the tensor.
        const bool bFrameStable = t.n.z > -0.9995;
        if (t.bForm && bFrameStable)
        {
            double e2 = 0.0;
            for (int c = 0; c < 3; ++c)
                e2 += (d.vT2[3 * v + c] - t.II[c]) * (d.vT2[3 * v + c] - t.II[c]);
            sF.Add(std::sqrt(e2));
        }
        if (t.bDirection && t.k1 - t.k2 > 0.05)
        {
            double a = AngleDeg(At(d.vK1, v, 4), t.d1);
            sD.Add(std::min(a, 180.0 - a));
        }
        if (t.bTensor3)
            sC3.Add(std::fabs(C3Magnitude(d.vT3[4 * v], d.vT3[4 * v + 1], d.vT3[4 * v + 2], d.vT3[4 * v + 3]) -
                              C3Magnitude(t.C[0], t.C[1], t.C[2], t.C[3])));
        if (t.bTensor3 && bFrameStable)
        {
            double e2 = 0.0;
            for (int c = 0; c < 4; ++c)
                e2 += (d.vT3[4 * v + c] - t.C[c]) * (d.vT3[4 * v + c] - t.C[c]);
            sC.Add(std::sqrt(e2));
        }
    }
    return {sN, sK1, sK2, sD, sC, sC3, sF, sFrame};
}

void CheckCase(const std::string& sCase, const MESH& mesh, const DERIVED& d, const TRUTHFN& fnTruth, const LIMITS& lim)
{
    EXPECT_TRUE(AllFinite(d)) << sCase;
    long lOrder = 0;
    const std::vector<STAT> stats = Measure(mesh, d, fnTruth, lim, lOrder);
    EXPECT_EQ(lOrder, 0) << sCase << ": vertices with k1 < k2";
    for (const STAT& s : stats)
        if (s.fMeanLimit >= 0.0 && (&s != &stats[M_T2] || s.lCount > 0))
            Report(sCase, s);
}
void SphereUV(const double* p, double* uv)
{
    uv[0] = std::atan2(p[1], p[0]) / (2 * kPi);
    uv[1] = std::asin(std::max(-1.0, std::min(1.0, p[2]))) / kPi + 0.5;
}
} // namespace

TEST_F(GeometryTest, SpheresAndTori)
{
    const double kNo[2] = {-1, -1};
    struct CASE
    {
        const char* szName;
        std::function<MESH()> fnMesh;
        TRUTHFN fnTruth;
        LIMITS lim;
    };
    auto jittered = []
    {
        MESH m = sqtest::MakeIcosphere(6);
        sqtest::JitterOnSphere(m, 0.35);
        return m;
    };
    const CASE cases[] = {
        {"icosphere 2562",
         [] { return sqtest::MakeIcosphere(4); },
         SphereTruth,
         {{0.01, 0.05}, {1e-4, 1e-3}, {1e-4, 1e-3}, {kNo[0], kNo[1]}, {0.01, 0.03}}},
        {"icosphere 40962",
         [] { return sqtest::MakeIcosphere(6); },
         SphereTruth,
         {{0.01, 0.05}, {2e-4, 1e-3}, {2e-4, 1e-3}, {kNo[0], kNo[1]}, {0.01, 0.03}}},
        // Short edges (jitter, the UV poles) amplify float noise in the
        // third-order fit; those meshes get looser tensor limits.
        {"jittered icosphere 40962",
         jittered,
         SphereTruth,
         {{0.01, 0.05}, {2e-4, 2e-3}, {2e-4, 2e-3}, {kNo[0], kNo[1]}, {0.01, 0.1}}},
        {"uv sphere 39802",
         [] { return sqtest::MakeUVSphere(200, 200); },
         SphereTruth,
         {{0.01, 0.05}, {2e-4, 2e-3}, {2e-4, 2e-3}, {kNo[0], kNo[1]}, {0.01, 0.1}}},
        // Coarse: the 3-ring spans a quarter of the tube, where truncation
        // dominates; the automatic rule fits the 2-ring there.
        {"torus 200x50",
         [] { return sqtest::MakeTorus(200, 50, 2.0, 0.5); },
         TorusTruth,
         {{0.01, 0.05}, {1e-3, 2e-3}, {3e-3, 5e-3}, {0.05, 0.1}, {0.03, 0.05}, {0.01, 0.03}}},
        {"torus 800x50 (3:1)",
         [] { return sqtest::MakeTorus(800, 50, 2.0, 0.5); },
         TorusTruth,
         {{0.01, 0.05}, {4e-4, 2e-3}, {1e-3, 5e-3}, {0.05, 0.1}, {0.03, 0.1}, {0.01, 0.06}}},
        // Fine: the positions' rounding dominates. A CPU jet fit in double
        // of the same 3-ring (degree 4, equal weights, free centre) on the
        // same float32 positions: k1 6.32e-5, k2 6.06e-5 mean.
        {"torus 800x200",
         [] { return sqtest::MakeTorus(800, 200, 2.0, 0.5); },
         TorusTruth,
         {{0.001, 0.005}, {6.5e-5, 2e-3}, {6.5e-5, 2e-3}, {0.01, 0.05}, {0.02, 0.1}, {-1, -1}, {3e-4, 2e-3}}},
    };
    for (const CASE& c : cases)
    {
        MESH mesh = c.fnMesh();
        CIntObj* pObj = Make(mesh);
        DERIVED d = Run(pObj, false);
        CheckCase(c.szName, mesh, d, c.fnTruth, c.lim);
        Release(pObj);
    }
}

// The same sphere at every size float32 positions can hold: the outputs,
// brought back to radius 1 (curvatures times r, the third-order tensor
// times r^2), meet the unit sphere's limits on the normal path, on the
// tensor passes' refit and on the tangent-frame path.
TEST_F(GeometryTest, EverySizeGivesTheSameSphere)
{
    // The tangent path's mesh has texture seams, whose split vertices fit
    // quadrics over one-sided fans: looser curvature limits there.
    MESH plain = sqtest::MakeIcosphere(4), textured = plain;
    sqtest::SetWrappedUV(textured, SphereUV);
    const LIMITS lim = {{0.01, 0.05}, {1e-4, 1e-3}, {1e-4, 1e-3}, {-1, -1}, {0.01, 0.03}, {0.01, 0.03}};
    const LIMITS seams = {{0.01, 0.05}, {5e-4, 0.01}, {5e-4, 0.01}, {-1, -1}, {0.01, 0.03}, {0.01, 0.03}};
    struct PATH
    {
        const char* szName;
        const MESH* pUnit;
        bool bTangents, bRefit;
        const LIMITS* pLim;
    };
    const PATH paths[] = {{"", &plain, false, false, &lim},
                          {" refit", &plain, false, true, &lim},
                          {" tangents", &textured, true, false, &seams}};
    for (double r : {1e-18, 1e-15, 1e-12, 1e-6, 1.0, 1e6, 1e12, 1e15, 1e18})
        for (const PATH& path : paths)
        {
            MESH mesh = *path.pUnit;
            for (float& f : mesh.vPos)
                f = static_cast<float>(f * r);
            CIntObj* pObj = Make(mesh);
            DERIVED d = Run(pObj, path.bTangents, path.bRefit);
            Release(pObj);
            char szCase[64];
            std::snprintf(szCase, sizeof(szCase), "sphere r %g%s", r, path.szName);
            EXPECT_TRUE(AllFinite(d)) << szCase;
            for (size_t i = 3; i < d.vK1.size(); i += 4)
            {
                d.vK1[i] = static_cast<float>(d.vK1[i] * r);
                d.vK2[i] = static_cast<float>(d.vK2[i] * r);
            }
            for (float& f : d.vT2)
                f = static_cast<float>(f * r);
            for (float& f : d.vT3)
                f = static_cast<float>(f * r * r);
            CheckCase(szCase, *path.pUnit, d, SphereTruth, *path.pLim);
            if (path.bTangents)
            {
                STAT sT{"||tangent| - 1|", 1e-5, 1e-4};
                for (int v = 0; v < mesh.NumVertices(); ++v)
                    sT.Add(std::fabs(std::sqrt(Dot(At(d.vTangent, v, 4), At(d.vTangent, v, 4))) - 1.0));
                Report(szCase, sT);
            }
        }
}

// Irregular triangulations of an analytic surface: tori whose grid points
// are moved by up to +-0.35 of a cell in both parameters (corner angles from
// about 0.3 to 179 degrees), other seeds, and cells of 3:1.
TEST_F(GeometryTest, JitteredTori)
{
    struct CASE
    {
        const char* szName;
        int iMajor, iMinor;
        unsigned int uSeed;
    };
    const CASE cases[] = {
        {"jittered torus 400x100 seed 1", 400, 100, 1u},
        {"jittered torus 400x100 seed 2", 400, 100, 2u},
        {"jittered torus 400x300 (3:1)", 400, 300, 3u},
        {"jittered torus 1200x100 (1:3)", 1200, 100, 4u},
    };
    const LIMITS lim = {{1e-3, 0.01}, {4e-4, 5e-3}, {4e-4, 5e-3}, {0.01, 0.2}, {0.02, 0.2}, {0.01, 0.1}};
    for (const CASE& c : cases)
    {
        MESH mesh = sqtest::MakeJitteredTorus(c.iMajor, c.iMinor, 2.0, 0.5, 0.35, c.uSeed);
        CIntObj* pObj = Make(mesh);
        // The tensors of the normal's own fit, and of the tensor passes'
        // fit in the frame of the normals it wrote.
        for (bool bRefit : {false, true})
        {
            DERIVED d = Run(pObj, false, bRefit);
            CheckCase(std::string(c.szName) + (bRefit ? " refit" : ""), mesh, d, TorusTruth, lim);
        }
        Release(pObj);
    }
}

// Noise along the normal (torus 400 x 100, sigma a fraction of the mean
// edge h): every output finite, and the errors of the automatic rule (the
// residuals show the noise: a wide fit, equally weighted, the centre not
// interpolated) and of SetFitScale at the radius of the best CPU jet fit
// (degree 4 over the 8-ring at 0.01 h, the 10-ring at 0.05 h: the radius of
// a disc of as many points) within about twice and 1.5 times that fit's
// figures (normal 0.053 and 0.17 deg, k1 0.015 and 0.039, c3 0.063 and 0.14).
TEST_F(GeometryTest, NoisyTori)
{
    struct CASE
    {
        double fSigma, fRadius; // in units of h; radius 0: automatic
        LIMITS lim;
    };
    const CASE cases[] = {
        {0.01, 0.0, {{0.1, 0.6}, {0.028, 0.7}, {0.028, 0.5}, {-1, -1}, {-1, -1}, {0.10, 7.5}}},
        {0.05, 0.0, {{0.32, 1.0}, {0.074, 0.4}, {0.074, 0.35}, {-1, -1}, {-1, -1}, {0.28, 1.8}}},
        {0.01, 8.3, {{0.08, 0.6}, {0.0225, 0.7}, {0.0225, 0.5}, {-1, -1}, {-1, -1}, {0.095, 7.5}}},
        {0.05, 10.3, {{0.255, 1.0}, {0.0585, 0.4}, {0.0585, 0.35}, {-1, -1}, {-1, -1}, {0.21, 1.8}}},
    };
    for (const CASE& c : cases)
    {
        MESH mesh = sqtest::MakeTorus(400, 100, 2.0, 0.5);
        const double h = sqtest::MeanEdgeLength(mesh);
        sqtest::AddNormalNoise(mesh, c.fSigma * h, 7u);
        CIntObj* pObj = Make(mesh);
        EXPECT_EQ(pObj->SetFitScale(static_cast<float>(c.fRadius * h)), 0);
        DERIVED d = Run(pObj, false);
        Release(pObj);
        char szCase[64];
        std::snprintf(szCase, sizeof(szCase), "noisy torus %g h, radius %g h", c.fSigma, c.fRadius);
        // The principal curvatures carry the measure; the componentwise
        // form is left out.
        auto truth = [](V3 p, TRUTH& t)
        {
            TorusTruth(p, t);
            t.bForm = false;
            return true;
        };
        CheckCase(szCase, mesh, d, truth, c.lim);
    }
}

namespace
{
void TorusUV(const double* p, double* uv)
{
    double th, ph;
    TorusParams({p[0], p[1], p[2]}, th, ph);
    uv[0] = th / (2 * kPi);
    uv[1] = ph / (2 * kPi);
}
// Analytic dP/du and dP/dv directions of the two parameterisations.
bool SphereFrame(V3 p, V3& t, V3& b)
{
    if (std::fabs(p.z) > 0.98)
        return false;
    t = Unit({-p.y, p.x, 0.0});
    b = Cross(Unit(p), t);
    return true;
}
bool TorusFrame(V3 p, V3& t, V3& b)
{
    double th, ph;
    TorusParams(p, th, ph);
    SURFACE s = TorusAt(th, ph);
    t = s.d2;
    b = s.d1;
    return true;
}
} // namespace

TEST_F(GeometryTest, TangentFrames)
{
    struct CASE
    {
        const char* szName;
        std::function<MESH()> fnMesh;
        void (*fnUV)(const double*, double*);
        bool (*fnFrame)(V3, V3&, V3&);
        double fNormal[2], fTangent[2];
    };
    const CASE cases[] = {
        {"icosphere 40962 (uv)",
         [] { return sqtest::MakeIcosphere(6); },
         SphereUV,
         SphereFrame,
         {0.01, 0.05},
         {0.01, 1.0}},
        {"torus 800x200 (uv)",
         [] { return sqtest::MakeTorus(800, 200, 2.0, 0.5); },
         TorusUV,
         TorusFrame,
         {0.001, 0.005},
         {0.005, 0.5}},
    };
    for (const CASE& c : cases)
    {
        MESH mesh = c.fnMesh();
        const int iOriginal = mesh.NumVertices();
        sqtest::SetWrappedUV(mesh, c.fnUV);
        // Vertices split along the texture seams are boundary vertices with
        // one-sided fans: their tangents count with all others and on their
        // own; their normals (fitted over the two-ring) have limits of their
        // own, the closed meshes' normal limits apply to the rest.
        std::set<std::tuple<float, float, float>> copies;
        for (int v = iOriginal; v < mesh.NumVertices(); ++v)
            copies.insert({mesh.vPos[3 * v], mesh.vPos[3 * v + 1], mesh.vPos[3 * v + 2]});
        std::vector<bool> bSeam(mesh.NumVertices(), false);
        for (int v = 0; v < mesh.NumVertices(); ++v)
            bSeam[v] = copies.count({mesh.vPos[3 * v], mesh.vPos[3 * v + 1], mesh.vPos[3 * v + 2]}) > 0;
        CIntObj* pObj = Make(mesh);
        DERIVED d = Run(pObj, true);
        EXPECT_TRUE(AllFinite(d)) << c.szName;
        STAT sT{"tangent angle (deg)", c.fTangent[0], c.fTangent[1]}, sO{"|tangent . normal|", 1e-3, 1e-3},
            sN{"normal angle (deg)", c.fNormal[0], c.fNormal[1]},
            sS{"seam tangent (deg)", c.fTangent[0], c.fTangent[1]}, sSN{"seam normal (deg)", 0.005, 0.05};
        int iWrongHand = 0;
        for (int v = 0; v < mesh.NumVertices(); ++v)
        {
            V3 t, b;
            if (!c.fnFrame(At(mesh.vPos, v, 3), t, b))
                continue;
            if (bSeam[v])
            {
                sS.Add(AngleDeg(At(d.vTangent, v, 4), t));
                sSN.Add(AngleDeg(At(d.vNormal, v, 3), Cross(t, b)));
            }
            V3 n = At(d.vNormal, v, 3), tan = At(d.vTangent, v, 4);
            V3 nTrue = Cross(t, b);
            if (!bSeam[v])
                sN.Add(AngleDeg(n, nTrue));
            sT.Add(AngleDeg(tan, t));
            sO.Add(std::fabs(Dot(tan, n)));
            double w = d.vTangent[4 * v + 3];
            iWrongHand += (Dot((w > 0 ? 1.0 : -1.0) * Cross(tan, n), b) > 0.0 && std::fabs(w) == 1.0) ? 0 : 1;
        }
        Report(c.szName, sN);
        Report(c.szName, sT);
        Report(c.szName, sO);
        Report(c.szName, sS);
        Report(c.szName, sSN);
        std::printf("%-28s wrong handedness: %d of %ld\n", c.szName, iWrongHand, sT.lCount);
        EXPECT_EQ(iWrongHand, 0) << c.szName;
        Release(pObj);
    }
}

// The sub-passes follow the positions in the map: the same sphere mesh,
// repositioned into the ellipsoid x^2 + (y / 0.75)^2 + (z / 0.5)^2 = 1.
TEST_F(GeometryTest, FollowsDeformedPositions)
{
    MESH mesh = sqtest::MakeIcosphere(6);
    CIntObj* pObj = Make(mesh);
    Run(pObj, false);
    const double ax[3] = {1.0, 0.75, 0.5};
    MESH ellipsoid = mesh;
    for (int v = 0; v < mesh.NumVertices(); ++v)
        for (int k = 0; k < 3; ++k)
            ellipsoid.vPos[3 * v + k] = static_cast<float>(mesh.vPos[3 * v + k] * ax[k]);
    sqtest::ReplacePositions(pObj, ellipsoid.vPos);
    DERIVED d = Run(pObj, false);
    auto truth = [&](V3 q, TRUTH& t)
    {
        // Shape operator of the implicit surface: P H P / |grad F|.
        V3 g = {2 * q.x / (ax[0] * ax[0]), 2 * q.y / (ax[1] * ax[1]), 2 * q.z / (ax[2] * ax[2])};
        double gl = std::sqrt(Dot(g, g));
        t.n = (1.0 / gl) * g;
        V3 u, w;
        Frame(t.n, u, w);
        auto h = [&](V3 a, V3 b)
        { return 2 * (a.x * b.x / (ax[0] * ax[0]) + a.y * b.y / (ax[1] * ax[1]) + a.z * b.z / (ax[2] * ax[2])) / gl; };
        double e = h(u, u), f = h(u, w), gg = h(w, w);
        double mean = 0.5 * (e + gg), root = std::sqrt(0.25 * (e - gg) * (e - gg) + f * f);
        t.k1 = mean + root;
        t.k2 = mean - root;
        double th = 0.5 * std::atan2(f, 0.5 * (e - gg));
        t.d1 = std::cos(th) * u + std::sin(th) * w;
        t.bDirection = true;
        t.bTensor3 = false;
        t.II[0] = e, t.II[1] = f, t.II[2] = gg;
        t.bForm = true;
        return true;
    };
    CheckCase("ellipsoid 40962", ellipsoid, d, truth, {{0.01, 0.2}, {5e-3, 0.2}, {1e-3, 0.02}, {0.2, 2.0}, {-1, -1}});
    Release(pObj);
}

// Degenerate input: zero-area and needle faces, a zero-length edge, a face
// naming a vertex twice, a face given twice, an edge of three faces, an
// isolated vertex, an open hemisphere. Every value stays finite; the
// isolated vertex gets zero.
TEST_F(GeometryTest, DegenerateInputStaysFinite)
{
    MESH fix;
    fix.vPos = {0,      0,     0, 1, 0, 0, 0, 1, 0, 1, 1, 0, // 0-3: unit square
                2,      0,     0,                            // 4: collinear with 0, 1
                1,      0,     0,                            // 5: on top of 1
                0.5f,   1e-7f, 0,                            // 6: needle apex
                5,      5,     5,                            // 7: isolated
                1e-30f, 0,     0};                           // 8: next to 0
    fix.vTri = {0, 1, 3, 0, 3, 2, 0, 4, 1, 1, 5, 3, 0, 6, 1, 2, 2, 3, 0, 8, 2, 0, 3, 2};
    fix.vUV = {0, 0, 1, 0, 0, 1, 1, 1, 2, 0, 1, 0, 0.5f, 0, 0, 0, 0, 0};
    MESH hemi = sqtest::KeepUpperHalf(sqtest::MakeIcosphere(4));
    // A flat fan whose hub has more faces and neighbours than the programs
    // visit (4096): the hub is truncated but stays finite.
    MESH fan;
    const int kRim = 5000;
    fan.vPos = {0, 0, 0};
    for (int i = 0; i < kRim; ++i)
        fan.vPos.insert(fan.vPos.end(), {float(std::cos(2 * kPi * i / kRim)), float(std::sin(2 * kPi * i / kRim)), 0});
    for (int i = 0; i < kRim; ++i)
        fan.vTri.insert(fan.vTri.end(), {0, 1 + i, 1 + (i + 1) % kRim});
    // The normal and tangent-frame paths, and the tensor passes fitting
    // again after the normal path.
    const bool paths[3][2] = {{false, false}, {true, false}, {false, true}};
    for (const bool* path : paths)
    {
        const bool bTangents = path[0];
        for (const MESH* pMesh : {&fix, &hemi, &fan})
        {
            MESH mesh = *pMesh;
            if (bTangents && mesh.vUV.empty())
                sqtest::SetWrappedUV(mesh, SphereUV);
            CIntObj* pObj = Make(mesh);
            DERIVED d = Run(pObj, bTangents, path[1]);
            EXPECT_TRUE(AllFinite(d)) << (pMesh == &fix   ? "fixture"
                                          : pMesh == &fan ? "fan"
                                                          : "hemisphere")
                                      << " tangents " << bTangents << " refit " << path[1];
            if (pMesh == &fan)
                EXPECT_NEAR(d.vNormal[2], 1.0f, 1e-5f) << "hub of the fan";
            else if (pMesh == &fix)
            {
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(d.vNormal[3 * 7 + c], 0.0f);
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(d.vT3[4 * 7 + c], 0.0f);
                EXPECT_NEAR(d.vNormal[3 * 3 + 2], 1.0f, 1e-5f) << "flat corner of the square";
            }
            else if (!bTangents)
            {
                // Interior vertices keep the sphere's values (the tangent
                // variant's texture seams cut the interior).
                // Rim vertices have one-sided fans.
                STAT sK{"hemisphere interior k1", 1e-4, 1e-3}, sN{"hemisphere normal (deg)", 0.01, 0.05},
                    sRim{"hemisphere rim normal (deg)", 0.05, 0.1};
                for (int v = 0; v < mesh.NumVertices(); ++v)
                    if (mesh.vPos[3 * v + 2] > 0.2f)
                    {
                        sK.Add(std::fabs(d.vK1[4 * v + 3] - 1.0));
                        sN.Add(AngleDeg(At(d.vNormal, v, 3), Unit(At(mesh.vPos, v, 3))));
                    }
                    else if (std::fabs(mesh.vPos[3 * v + 2]) < 1e-6f)
                        sRim.Add(AngleDeg(At(d.vNormal, v, 3), Unit(At(mesh.vPos, v, 3))));
                Report("hemisphere", sK);
                Report("hemisphere", sN);
                Report("hemisphere", sRim);
            }
            Release(pObj);
        }
    }
}

// Every geometry program compiles on this driver without a diagnostic, the
// shared helpers first.
TEST_F(GeometryTest, ProgramsCompileWithoutDiagnostics)
{
    EXPECT_NE(m_pMgr->m_hFaceTBN, 0u);
    EXPECT_NE(m_pMgr->m_hTensor3, 0u);
    EXPECT_EQ(m_pMgr->m_szGeometryLog, nullptr);
    const std::string sCommon = "#version 120\n" + sqtest::SourceShader("texel.glsl") +
                                sqtest::SourceShader("geommaps.glsl") + sqtest::SourceShader("geomfit.glsl");
    ASSERT_FALSE(sCommon.empty());
    const std::string sUncached = "// uncached " + std::to_string(getpid()) + " " +
                                  std::to_string(static_cast<long long>(std::time(nullptr))) + "\n";
    // Each program's file and define; the tensor programs share a file.
    const std::pair<const char*, const char*> kPrograms[] = {
        {"facetbn.glsl", ""}, {"vertextbn.glsl", ""}, {"facen.glsl", ""},
        {"vertexn.glsl", ""}, {"tensor.glsl", ""},    {"tensor.glsl", "#define SQ_TENSOR3_ONLY\n"}};
    for (const auto& [szFile, szDefine] : kPrograms)
    {
        const std::string sText = szDefine + sqtest::SourceShader(szFile);
        ASSERT_FALSE(sText.empty()) << szFile;
        GLhandleARB h = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
        // A text Mesa's shader cache holds is not compiled again and gives
        // no warning: a comment unique to this process comes first.
        const char* sz[3] = {sUncached.c_str(), sCommon.c_str(), sText.c_str()};
        glShaderSourceARB(h, 3, sz, nullptr);
        glCompileShaderARB(h);
        GLint iOk = 0;
        char szLog[4096] = {0};
        glGetObjectParameterivARB(h, GL_OBJECT_COMPILE_STATUS_ARB, &iOk);
        glGetInfoLogARB(h, sizeof(szLog), nullptr, szLog);
        glDeleteObjectARB(h);
        EXPECT_EQ(iOk, 1) << szFile;
        EXPECT_STREQ(szLog, "") << szFile;
    }
    // A second load replaces every program and deletes the one it replaces.
    const GLhandleARB hOld = m_pMgr->m_hTensor2;
    ASSERT_EQ(m_pMgr->LoadGeometryPrograms(), 0);
    EXPECT_NE(m_pMgr->m_hTensor2, 0u);
    EXPECT_NE(m_pMgr->m_hTensor2, hOld);
    EXPECT_TRUE(glIsProgram(static_cast<GLuint>(m_pMgr->m_hTensor2)));
    EXPECT_FALSE(glIsProgram(static_cast<GLuint>(hOld)));
    // The uniforms each program uses are found (the tensor programs read
    // their neighbourhoods from the ring map, not the adjacent-vertex map).
    EXPECT_GE(m_pMgr->m_iVertexNVtMapSize, 0);
    EXPECT_GE(m_pMgr->m_iVertexTBNFaceMapSize, 0);
    for (int iLocation : {m_pMgr->m_iVertexTBNRingMapSize, m_pMgr->m_iVertexNRingMapSize, m_pMgr->m_iTensor2RingMapSize,
                          m_pMgr->m_iTensor3RingMapSize})
        EXPECT_GE(iLocation, 0);
}

// A program file that is present but unreadable (here a folder of that
// name in the shader folder) fails the load at that program: the programs
// before it are built, the later fields keep their values, the log names it.
TEST_F(GeometryTest, UnreadableProgramFileFailsAtThatProgram)
{
    sqtest::ScopedDir folder;
    std::filesystem::create_directory(folder.Dir() / "vertexn.glsl");
    CIntManager mgr;
    ASSERT_EQ(mgr.SetShaderDirectory(folder.Dir().c_str()), 0);
    EXPECT_EQ(mgr.LoadGeometryPrograms(), -1);
    EXPECT_NE(mgr.m_hFaceTBN, 0u);
    EXPECT_NE(mgr.m_hVertexTBN, 0u);
    EXPECT_NE(mgr.m_hFaceN, 0u);
    EXPECT_EQ(mgr.m_hVertexN, 0u);
    EXPECT_EQ(mgr.m_hTensor2, 0u);
    EXPECT_EQ(mgr.m_hTensor3, 0u);
    ASSERT_NE(mgr.m_szGeometryLog, nullptr);
    EXPECT_NE(std::strstr(mgr.m_szGeometryLog, "vertexn.glsl"), nullptr);
    mgr.DeleteGeometryPrograms();
    EXPECT_EQ(mgr.m_hFaceTBN, 0u);
}

// The shared helpers are needed: an unreadable copy builds no program and
// the log names the file. A program file in the working directory replaces
// the built-in one, and its compile error is reported at its own line.
TEST_F(GeometryTest, HelpersAreNeededAndLinesCountFromTheProgramFile)
{
    sqtest::ScopedDir cwd(true);
    std::filesystem::create_directory(cwd.Dir() / "geommaps.glsl");
    CIntManager without;
    EXPECT_EQ(without.LoadGeometryPrograms(), -1);
    EXPECT_EQ(without.m_hFaceTBN, 0u);
    ASSERT_NE(without.m_szGeometryLog, nullptr);
    EXPECT_NE(std::strstr(without.m_szGeometryLog, "geommaps.glsl"), nullptr);

    std::filesystem::remove(cwd.Dir() / "geommaps.glsl");
    cwd.Write("vertexn.glsl", "// line 1\n// line 2\nvoid main() { gl_FragColor = vUndeclared; }\n");
    CIntManager broken;
    EXPECT_EQ(broken.LoadGeometryPrograms(), -1);
    EXPECT_NE(broken.m_hFaceN, 0u) << "the programs before it build";
    ASSERT_NE(broken.m_szGeometryLog, nullptr);
    EXPECT_NE(std::strstr(broken.m_szGeometryLog, ":3("), nullptr) << broken.m_szGeometryLog;
    broken.DeleteGeometryPrograms();
}

// The maps SetVertices and SetTriangles make feed the sub-passes exactly as
// the standalone maps of the tests do: same values for a textured torus.
TEST_F(GeometryTest, ObjectMapsGiveTheSameValues)
{
    const int kinds[] = {OUT_TANGENTS, OUT_TENSOR3, LIST_END};
    ASSERT_EQ(m_pMgr->SetOutputs(kinds), 0);
    MESH mesh = sqtest::MakeTorus(200, 50, 2.0, 0.5);
    sqtest::SetWrappedUV(mesh, TorusUV);
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m_pMgr->CreateObject(&pObj, nullptr, nullptr), 0);
    ASSERT_EQ(pObj->SetVertices(mesh.vPos.data(), mesh.vUV.data(), nullptr, mesh.NumVertices()), 0);
    ASSERT_EQ(pObj->SetTriangles(mesh.vTri.data(), mesh.NumTriangles()), 0);
    DERIVED dObject = Run(pObj, true);
    CIntObj* pStandalone = Make(mesh);
    DERIVED dStandalone = Run(pStandalone, true);
    Release(pStandalone);
    EXPECT_TRUE(AllFinite(dObject));
    ExpectSameMaps(dObject, dStandalone);
    EXPECT_EQ(m_pMgr->DestroyObject(pObj), 0);
}

// The wide map exists only while a derived kind is chosen: an object made
// for depth alone has none, and choosing the normal and curvature later
// gives it the map, and the fits, of an object made with them chosen.
TEST_F(GeometryTest, WideMapMadeOnTheFirstDerivedKind)
{
    MESH mesh = sqtest::MakeTorus(120, 30, 2.0, 0.5);
    sqtest::AddNormalNoise(mesh, 0.05 * sqtest::MeanEdgeLength(mesh), 7u);
    auto create = [&](CIntObj** ppObj)
    {
        ASSERT_EQ(m_pMgr->CreateObject(ppObj, nullptr, nullptr), 0);
        ASSERT_EQ((*ppObj)->SetVertices(mesh.vPos.data(), nullptr, nullptr, mesh.NumVertices()), 0);
        ASSERT_EQ((*ppObj)->SetTriangles(mesh.vTri.data(), mesh.NumTriangles()), 0);
    };
    const int depth[] = {OUT_DEPTH, LIST_END}, derived[] = {OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, LIST_END};
    ASSERT_EQ(m_pMgr->SetOutputs(depth), 0);
    CIntObj *pLate = nullptr, *pEarly = nullptr;
    create(&pLate);
    EXPECT_EQ(pLate->m_uWideMap, 0u);
    EXPECT_EQ(pLate->m_iWideMapSize, 0);
    ASSERT_EQ(m_pMgr->SetOutputs(derived), 0);
    ASSERT_NE(pLate->m_uWideMap, 0u);
    create(&pEarly);
    ASSERT_EQ(pLate->m_iWideMapSize, pEarly->m_iWideMapSize);
    const int W = pEarly->m_iWideMapSize;
    EXPECT_EQ(sqtest::ReadMap(pLate->m_uWideMap, W, 4, W * W), sqtest::ReadMap(pEarly->m_uWideMap, W, 4, W * W));
    const DERIVED dLate = Run(pLate, false);
    EXPECT_TRUE(AllFinite(dLate));
    ExpectSameMaps(dLate, Run(pEarly, false));
    // Released with the topology maps; depth alone again keeps it.
    ASSERT_EQ(m_pMgr->SetOutputs(depth), 0);
    EXPECT_NE(pLate->m_uWideMap, 0u);
    EXPECT_EQ(pLate->ReleaseTopologyMaps(), 0);
    EXPECT_EQ(pLate->m_uWideMap, 0u);
    EXPECT_EQ(m_pMgr->DestroyObject(pLate), 0);
    EXPECT_EQ(m_pMgr->DestroyObject(pEarly), 0);
}

// SetFitScale: a radius fits over the listed neighbours within it (at least
// the 16 nearest), takes effect at the next derivation with the same
// programs, and 0 gives the automatic fit back; a bad radius changes
// nothing. The automatic rule against radii on a coarse and a noisy torus.
TEST_F(GeometryTest, FitScaleChoosesTheNeighbourhood)
{
    MESH coarse = sqtest::MakeTorus(200, 50, 2.0, 0.5);
    MESH noisy = sqtest::MakeTorus(400, 100, 2.0, 0.5);
    sqtest::AddNormalNoise(noisy, 0.01 * sqtest::MeanEdgeLength(noisy), 7u);
    const LIMITS lim = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
    auto errors = [&](const MESH& mesh, CIntObj* pObj, float fRadius)
    {
        EXPECT_EQ(pObj->SetFitScale(fRadius), 0);
        DERIVED d = Run(pObj, false);
        EXPECT_TRUE(AllFinite(d)) << "radius " << fRadius;
        long lOrder = 0;
        std::vector<STAT> st = Measure(mesh, d, TorusTruth, lim, lOrder);
        std::printf("radius %-10g normal %.3g k1 %.3g k2 %.3g c3 %.3g\n", fRadius, st[M_NORMAL].Mean(), st[M_K1].Mean(),
                    st[M_K2].Mean(), st[M_C3].Mean());
        return std::make_pair(st, d);
    };

    CIntObj* pObj = Make(coarse);
    const float h = static_cast<float>(sqtest::MeanEdgeLength(coarse));
    const GLhandleARB hProgram = m_pMgr->m_hVertexN;
    const DERIVED dAuto = errors(coarse, pObj, 0.0f).second;
    // The 2-ring of the coarse torus: its k1 and third-order limits.
    auto twoRing = errors(coarse, pObj, 2.2f * h).first;
    EXPECT_LE(twoRing[M_K1].Mean(), 1e-3);
    EXPECT_LE(twoRing[M_C3].Mean(), 0.01);
    EXPECT_EQ(m_pMgr->m_hVertexN, hProgram) << "no program rebuild";
    // A radius below every edge still fits the 16 nearest points.
    EXPECT_LE(errors(coarse, pObj, 1e-30f).first[M_K1].Mean(), 1e-3);
    // Bad radii are refused and change nothing.
    for (float fBad : {-1.0f, -1e-30f, std::nanf(""), INFINITY, -INFINITY})
    {
        EXPECT_EQ(pObj->SetFitScale(fBad), -1) << fBad;
        EXPECT_EQ(pObj->m_fFitScale, 1e-30f) << fBad;
    }
    // 0 gives the automatic fit back, value for value.
    const DERIVED dAgain = errors(coarse, pObj, 0.0f).second;
    EXPECT_EQ(dAgain.vK1, dAuto.vK1);
    EXPECT_EQ(dAgain.vT3, dAuto.vT3);
    Release(pObj);

    // On noise the automatic rule sees it in the residuals and fits the
    // wide list within a radius the noise sets, equally weighted, with a
    // free centre: better than the largest radius (the whole wide list),
    // far better than the 2-ring.
    pObj = Make(noisy);
    const float hNoisy = static_cast<float>(sqtest::MeanEdgeLength(noisy));
    const double fAuto = errors(noisy, pObj, 0.0f).first[M_K1].Mean();
    EXPECT_LE(fAuto, 1.05 * errors(noisy, pObj, 100.0f).first[M_K1].Mean());
    EXPECT_GT(errors(noisy, pObj, 2.2f * hNoisy).first[M_K1].Mean(), 1.5 * fAuto);
    Release(pObj);
}

namespace
{
// The open cylinder of the boundary cases: radius 1, 100 x 40 grid points
// (cells about square) jittered by up to 0.35 of a cell.
const int kCylAround = 100, kCylAlong = 40;
bool CylinderTruth(V3 p, TRUTH& t)
{
    t.n = Unit({p.x, p.y, 0.0});
    t.k1 = 1.0;
    t.k2 = 0.0;
    t.d1 = Unit({-p.y, p.x, 0.0});
    t.bDirection = true;
    t.C[0] = t.C[1] = t.C[2] = t.C[3] = 0.0;
    t.bTensor3 = true;
    return true;
}
// The rounded cube of the jump cases: outer half side 1, edges and corners
// of radius 0.5, 48 x 48 cells a face (the jumps fall between grid lines;
// the edges' 3-ring spans less than the 0.35 rad at which the rule narrows
// for curvature alone).
const double kCubeHalf = 1.0, kCubeRho = 0.5;
bool CubeTruth(V3 p, TRUTH& t)
{
    const double q[3] = {p.x, p.y, p.z};
    double n[3];
    sqtest::RoundedCubeAt(q, kCubeHalf, kCubeRho, n, t.k1, t.k2);
    t.n = At(n);
    t.bDirection = false;
    t.C[0] = t.C[1] = t.C[2] = t.C[3] = 0.0;
    t.bTensor3 = true;
    return true;
}
// Errors (Measure's, no limits) over the vertices v with vGroup[v] == g.
std::vector<STAT> GroupErrors(const MESH& mesh, const DERIVED& d, const TRUTHFN& fnTruth,
                              const std::vector<int>& vGroup, int g)
{
    MESH sub;
    DERIVED dsub;
    auto take = [](std::vector<float>& vTo, const std::vector<float>& vFrom, int v, int c)
    { vTo.insert(vTo.end(), vFrom.begin() + c * v, vFrom.begin() + c * v + c); };
    for (int v = 0; v < mesh.NumVertices(); ++v)
        if (vGroup[v] == g)
        {
            take(sub.vPos, mesh.vPos, v, 3);
            take(dsub.vNormal, d.vNormal, v, 3);
            take(dsub.vK1, d.vK1, v, 4);
            take(dsub.vK2, d.vK2, v, 4);
            take(dsub.vT2, d.vT2, v, 3);
            take(dsub.vT3, d.vT3, v, 4);
        }
    const LIMITS lim = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
    long lOrder = 0;
    return Measure(sub, dsub, fnTruth, lim, lOrder);
}
} // namespace

// Where one polynomial cannot span the listed neighbourhood: the boundary
// rows of an open cylinder (one-sided fans) and the vertices of a rounded
// cube two rings from a curvature jump (their 3-ring straddles it, their
// 2-ring does not). Each group's mean k1 and k2 errors against the
// analytic values, within a factor of a reference: the cylinder's interior
// rows, the cube's 2-ring fit of the same vertices (a radius of 2.2 mean
// edges) on the faces and edges, and the corners' own interior (vertices
// farther from the jumps; the corners' cells are smaller than the mean
// edge, so the radius reaches past their 2-ring).
TEST_F(GeometryTest, BoundariesAndCurvatureJumps)
{
    MESH cyl =
        sqtest::MakeJitteredCylinder(kCylAround, kCylAlong, 1.0, 2 * kPi * (kCylAlong - 1) / kCylAround, 0.35, 5u);
    // Groups: 0 boundary rows, 1 rows three or more from either end.
    std::vector<int> vCylGroup(cyl.NumVertices());
    for (int v = 0; v < cyl.NumVertices(); ++v)
    {
        const int j = v / kCylAround, iFromEnd = std::min(j, kCylAlong - 1 - j);
        vCylGroup[v] = iFromEnd == 0 ? 0 : (iFromEnd >= 3 ? 1 : -1);
    }
    // Groups: 3 p + 0 two rings from a jump, 3 p + 1 farther, p the piece
    // (0 face, 1 edge, 2 corner).
    MESH cube = sqtest::MakeRoundedCube(48, kCubeHalf, kCubeRho);
    std::vector<int> vPiece(cube.NumVertices());
    for (int v = 0; v < cube.NumVertices(); ++v)
    {
        const double p[3] = {cube.vPos[3 * v], cube.vPos[3 * v + 1], cube.vPos[3 * v + 2]};
        double n[3], k1, k2;
        vPiece[v] = sqtest::RoundedCubeAt(p, kCubeHalf, kCubeRho, n, k1, k2) - 1;
    }
    const std::vector<int> vRings = sqtest::RingsToOtherPiece(cube, vPiece, 3);
    std::vector<int> vCubeGroup(cube.NumVertices());
    for (int v = 0; v < cube.NumVertices(); ++v)
        vCubeGroup[v] = vRings[v] == 3 ? 3 * vPiece[v] : (vRings[v] > 3 ? 3 * vPiece[v] + 1 : -1);

    struct CASE
    {
        const char* szName;
        const MESH* pMesh;
        TRUTHFN fnTruth;
        const std::vector<int>* pGroup;
        int iGroup, iReference; // the reference: a group, or -1 for the 2-ring fit of iGroup
        double fFactor;         // mean k1 and k2 errors within fFactor of the reference's (plus 1e-6)
        bool bK2;               // k2 as well as k1
    };
    const CASE cases[] = {
        {"cylinder boundary rows", &cyl, CylinderTruth, &vCylGroup, 0, 1, 10.0, false},
        {"cube faces, two rings from a jump", &cube, CubeTruth, &vCubeGroup, 0, -1, 3.0, true},
        {"cube edges, two rings from a jump", &cube, CubeTruth, &vCubeGroup, 3, -1, 3.0, true},
        {"cube corners, two rings from a jump", &cube, CubeTruth, &vCubeGroup, 6, 7, 3.0, true},
    };
    for (const CASE& c : cases)
    {
        CIntObj* pObj = Make(*c.pMesh);
        const DERIVED d = Run(pObj, false);
        EXPECT_TRUE(AllFinite(d)) << c.szName;
        const std::vector<STAT> st = GroupErrors(*c.pMesh, d, c.fnTruth, *c.pGroup, c.iGroup);
        std::vector<STAT> ref;
        if (c.iReference >= 0)
            ref = GroupErrors(*c.pMesh, d, c.fnTruth, *c.pGroup, c.iReference);
        else
        {
            EXPECT_EQ(pObj->SetFitScale(2.2f * static_cast<float>(sqtest::MeanEdgeLength(*c.pMesh))), 0);
            ref = GroupErrors(*c.pMesh, Run(pObj, false), c.fnTruth, *c.pGroup, c.iGroup);
        }
        Release(pObj);
        for (MEASURE m : {M_K1, M_K2})
        {
            if (m == M_K2 && !c.bK2)
                continue;
            std::printf("%-36s %s mean %.3g, reference %.3g, normal %.3g deg (reference %.3g), n=%ld\n", c.szName,
                        st[m].sName.c_str(), st[m].Mean(), ref[m].Mean(), st[M_NORMAL].Mean(), ref[M_NORMAL].Mean(),
                        st[m].lCount);
            EXPECT_GT(st[m].lCount, 0) << c.szName;
            EXPECT_LE(st[m].Mean(), c.fFactor * ref[m].Mean() + 1e-6) << c.szName << " " << st[m].sName;
        }
    }
}
