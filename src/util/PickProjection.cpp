// Pick projection: the caller's projection followed by the window-space scale
// and translation that maps the query region onto the clip-space square, so
// that any invertible projection is picked as the window shows it; near and
// far planes replaced in the depth row where the application set them.
#include "util/PickProjection.h"

#include <cmath>
#include <limits>

namespace sqpick
{
namespace
{
// Element (row r, column c) of a column-major matrix.
double& At(double* m, int r, int c)
{
    return m[4 * c + r];
}
double At(const double* m, int r, int c)
{
    return m[4 * c + r];
}

// The 3 x 3 minor of m without row iRow and column iCol.
double Minor(const double* m, int iRow, int iCol)
{
    int r[3], c[3];
    for (int i = 0, k = 0, l = 0; i < 4; ++i)
    {
        if (i != iRow)
            r[k++] = i;
        if (i != iCol)
            c[l++] = i;
    }
    return At(m, r[0], c[0]) * (At(m, r[1], c[1]) * At(m, r[2], c[2]) - At(m, r[1], c[2]) * At(m, r[2], c[1])) -
           At(m, r[0], c[1]) * (At(m, r[1], c[0]) * At(m, r[2], c[2]) - At(m, r[1], c[2]) * At(m, r[2], c[0])) +
           At(m, r[0], c[2]) * (At(m, r[1], c[0]) * At(m, r[2], c[1]) - At(m, r[1], c[1]) * At(m, r[2], c[0]));
}

double Determinant(const double* m)
{
    double fDet = 0.0;
    for (int c = 0; c < 4; ++c)
        fDet += ((c % 2 == 0) ? 1.0 : -1.0) * At(m, 0, c) * Minor(m, 0, c);
    return fDet;
}

// Along a ray of a perspective projection, w grows away from the eye; the
// depth is reversed when NDC z falls as w grows, that is when element
// (3, 2) of the inverse (-minor(2, 3) / det) is positive. An affine
// projection (that element 0: w is the same all along a ray) looks down
// eye -z: reversed when moving along -z lowers NDC z.
bool IsReversed(const double* m)
{
    const double fDet = Determinant(m);
    if (fDet == 0.0 || !std::isfinite(fDet))
        return false;
    const double fInvW = -Minor(m, 2, 3) / fDet;
    if (fInvW != 0.0)
        return fInvW > 0.0;
    return At(m, 2, 2) * At(m, 3, 3) > 0.0;
}

const double kInf = std::numeric_limits<double>::infinity();

// Depth row of a perspective projection (depth row (0, 0, A, B), w row
// (0, 0, C, 0)). With d = |w| / |C| the distance from the eye, NDC z is
// alpha + beta / d; the near plane lies at NDC z = s (-1, or +1 reversed).
bool ReplacePerspective(double* m, double fNear, double fFar)
{
    const double A = At(m, 2, 2), B = At(m, 2, 3), C = At(m, 3, 2);
    const double fAlpha = A / C, fBeta = B / std::fabs(C);
    if (fBeta == 0.0 || !std::isfinite(fAlpha) || !std::isfinite(fBeta))
        return false;
    const double s = fBeta < 0.0 ? -1.0 : 1.0;
    const double fOwnNear = (s - fAlpha) == 0.0 ? kInf : fBeta / (s - fAlpha);
    const double fOwnFar = (-s - fAlpha) == 0.0 ? kInf : fBeta / (-s - fAlpha);
    const double n = fNear > 0.0 ? fNear : fOwnNear, f = fFar > 0.0 ? fFar : fOwnFar;
    if (!(n > 0.0) || !std::isfinite(n) || !(f > n))
        return false;
    const bool bInfinite = std::isinf(f);
    const double fNewAlpha = bInfinite ? -s : -s * (f + n) / (f - n);
    const double fNewBeta = bInfinite ? 2.0 * s * n : 2.0 * s * n * f / (f - n);
    At(m, 2, 2) = fNewAlpha * C;
    At(m, 2, 3) = fNewBeta * std::fabs(C);
    return true;
}

// Depth row of an affine projection (depth row (0, 0, A, B), w row
// (0, 0, 0, D)): with d = -z the distance along the view, NDC z is
// (B - A d) / D; the near plane lies at NDC z = s.
bool ReplaceAffine(double* m, double fNear, double fFar)
{
    const double A = At(m, 2, 2), B = At(m, 2, 3), D = At(m, 3, 3);
    if (A == 0.0)
        return false;
    const double s = -A / D > 0.0 ? -1.0 : 1.0;
    const double fOwnNear = (B - s * D) / A, fOwnFar = (B + s * D) / A;
    const double n = fNear > 0.0 ? fNear : fOwnNear;
    const double f = fFar > 0.0 && std::isfinite(fFar) ? fFar : fOwnFar;
    if (!std::isfinite(n) || !std::isfinite(f) || !(f > n))
        return false;
    At(m, 2, 2) = 2.0 * s * D / (f - n);
    At(m, 2, 3) = s * D * (f + n) / (f - n);
    return true;
}
} // namespace

bool IsInvertible(const float* pfMatrix)
{
    double m[16];
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isfinite(pfMatrix[i]))
            return false;
        m[i] = pfMatrix[i];
    }
    const double fDet = Determinant(m);
    return fDet != 0.0 && std::isfinite(fDet);
}

bool ReplacePlanes(double* pfP, double fNear, double fFar)
{
    double* m = pfP;
    if (At(m, 2, 0) != 0.0 || At(m, 2, 1) != 0.0 || At(m, 3, 0) != 0.0 || At(m, 3, 1) != 0.0)
        return false;
    if (At(m, 3, 2) != 0.0 && At(m, 3, 3) == 0.0)
        return ReplacePerspective(m, fNear, fFar);
    if (At(m, 3, 2) == 0.0 && At(m, 3, 3) != 0.0)
        return ReplaceAffine(m, fNear, fFar);
    return false;
}

PICK BuildPick(const double* pfP, const WINDOWRECT& rect, double fNear, double fFar)
{
    PICK pick;
    double* q = pick.fMatrix;
    for (int i = 0; i < 16; ++i)
        q[i] = pfP[i];
    if (fNear > 0.0 || fFar > 0.0)
        ReplacePlanes(q, fNear, fFar);
    pick.bReversedDepth = IsReversed(q);

    // Window x = vx + (ndc + 1) * vw / 2 maps to target NDC
    // 2 (x - left) / W - 1 = ndc * vw / W + (2 (vx - left) + vw - W) / W,
    // and likewise in y: in clip space, row 0 becomes sx row 0 + tx row 3.
    const double* v = rect.fViewport;
    const double W = rect.fRight - rect.fLeft, H = rect.fTop - rect.fBottom;
    if (!(W > 0.0) || !(H > 0.0) || !(v[2] > 0.0) || !(v[3] > 0.0))
    {
        for (int i = 0; i < 16; ++i)
            q[i] = (i % 5 == 0) ? 1.0 : 0.0;
        pick.bReversedDepth = false;
        return pick;
    }
    const double sx = v[2] / W, tx = (2.0 * (v[0] - rect.fLeft) + v[2] - W) / W;
    const double sy = v[3] / H, ty = (2.0 * (v[1] - rect.fBottom) + v[3] - H) / H;
    for (int c = 0; c < 4; ++c)
    {
        At(q, 0, c) = sx * At(q, 0, c) + tx * At(q, 3, c);
        At(q, 1, c) = sy * At(q, 1, c) + ty * At(q, 3, c);
    }
    return pick;
}
} // namespace sqpick
