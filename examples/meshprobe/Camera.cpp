// meshprobe: camera framing and the projections of the probe window.
#include "Camera.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns a mesh's points into a camera and converts between object space and window pixels.
// BoundingSphere reduces the points to a centre and radius, FrameSphere derives the eye, clip
// distances and two matrices from these and stores them in a CAMERA, and ProjectPoint and
// UnprojectPoint multiply those matrices afresh on each call. Matrices are column-major
// throughout: row r of column c sits at index c * 4 + r.
const float kPi = 3.14159265358979f;

// out = a * b, 4 x 4 column-major.
void MatMul(const float* a, const float* b, float* out)
{
    // out is filled while a and b are still being read, so it must not be the same array as either
    // input.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
}

void MatVec(const float* m, const float v[4], float out[4])
{
    // v is read again for each row, so out must be a different array from v.
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// Inverse of a general 4 x 4 matrix by Gauss-Jordan elimination in double.
void MatInverse(const float* m, float* out)
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Stored as a[row][column] so that whole rows can be swapped. The right half starts as
            // the identity and has become the inverse when the left half is reduced to the
            // identity.
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c)
    {
        // Partial pivoting picks the largest entry left in column c as the divisor, which keeps
        // rounding errors small and steps around a zero on the diagonal.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        std::swap(a[c], a[p]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c)
            {
                // Copied first, because the loop overwrites a[r][c] when k reaches c.
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = static_cast<float>(a[r][c + 4]);
}

void Normalize(float v[3])
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= l;
}

void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// gluLookAt's matrix.
void LookAt(const float eye[3], const float centre[3], const float up[3], float* m)
{
    float f[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    Normalize(f);
    float s[3], u[3];
    // s, u and -f become the rows of the rotation, so the camera looks along -z. up need not be
    // perpendicular to f but must not be parallel to it, or s would have no length to normalise.
    Cross(f, up, s);
    Normalize(s);
    Cross(s, f, u);
    const float r[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye[0], -eye[1], -eye[2], 1};
    MatMul(r, t, m);
}

// gluPerspective's matrix.
void Perspective(float fFovY, float fAspect, float fNear, float fFar, float* m)
{
    // Dividing by 360 both halves the angle and converts degrees to radians: 90 degrees gives tan
    // 45 = 1, so f = 1.
    const float f = 1.0f / std::tan(fFovY * kPi / 360.0f);
    std::fill(m, m + 16, 0.0f);
    m[0] = f / fAspect;
    m[5] = f;
    m[10] = (fFar + fNear) / (fNear - fFar);
    m[11] = -1.0f;
    m[14] = 2.0f * fFar * fNear / (fNear - fFar);
}
} // namespace

void BoundingSphere(const std::vector<float>& vPositions, float fCentre[3], float* pRadius)
{
    // An empty list leaves both corners at 0, so the result is the origin with radius 0.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (size_t i = 0; i + 2 < vPositions.size(); i += 3)
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = i == 0 ? vPositions[k] : std::min(lo[k], vPositions[i + k]);
            hi[k] = i == 0 ? vPositions[k] : std::max(hi[k], vPositions[i + k]);
        }
    for (int k = 0; k < 3; ++k)
        fCentre[k] = 0.5f * (lo[k] + hi[k]);
    float r2 = 0.0f;
    for (size_t i = 0; i + 2 < vPositions.size(); i += 3)
    {
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k)
            d2 += (vPositions[i + k] - fCentre[k]) * (vPositions[i + k] - fCentre[k]);
        r2 = std::max(r2, d2);
    }
    *pRadius = std::sqrt(r2);
}

CAMERA FrameSphere(const float fCentre[3], float fRadius, int iWidth, int iHeight, float fFovY, float fAzimuth,
                   float fElevation, float fMargin)
{
    CAMERA cam;
    const float r = fRadius > 0.0f ? fRadius : 1.0f;
    const float fAspect = static_cast<float>(iWidth) / static_cast<float>(iHeight);
    // Half-angle of the narrower of the two fields of view.
    const float fHalfY = 0.5f * fFovY * kPi / 180.0f;
    const float fHalfX = std::atan(std::tan(fHalfY) * fAspect);
    // The view cone touches the sphere at distance r / sin(half-angle). With r = 1, a half-angle
    // of 30 degrees and margin 1 the distance is 2.
    const float fDist = fMargin * r / std::sin(std::min(fHalfX, fHalfY));
    const float az = fAzimuth * kPi / 180.0f, el = fElevation * kPi / 180.0f;
    // Direction from the centre to the eye: azimuth 0 puts the eye on the -y
    // side, the azimuth turns it about +z, the elevation lifts it towards +z.
    const float dir[3] = {std::sin(az) * std::cos(el), -std::cos(az) * std::cos(el), std::sin(el)};
    for (int k = 0; k < 3; ++k)
    {
        cam.fCentre[k] = fCentre[k];
        cam.fEye[k] = fCentre[k] + fDist * dir[k];
    }
    cam.fRadius = r;
    cam.fFovY = fFovY;
    // The planes leave 5 % of the radius as slack: r = 1 at distance 2 gives 0.95 and 3.05. The
    // second term keeps the near distance positive when a wide view brings the eye close to the
    // sphere.
    cam.fNear = std::max(fDist - 1.05f * r, 0.01f * fDist);
    cam.fFar = fDist + 1.05f * r;
    cam.iWidth = iWidth;
    cam.iHeight = iHeight;
    const float upZ[3] = {0, 0, 1}, upY[3] = {0, 1, 0};
    // Beyond about 87 degrees up or down, +z is nearly parallel to the line of sight, so +y takes
    // over as the up vector.
    LookAt(cam.fEye, cam.fCentre, std::fabs(std::sin(el)) > 0.999f ? upY : upZ, cam.fModelView);
    Perspective(fFovY, fAspect, cam.fNear, cam.fFar, cam.fProjection);
    return cam;
}

bool ProjectPoint(const CAMERA& cam, const float p[3], float win[3])
{
    float mvp[16], clip[4];
    MatMul(cam.fProjection, cam.fModelView, mvp);
    const float v[4] = {p[0], p[1], p[2], 1.0f};
    MatVec(mvp, v, clip);
    // Clip w is the distance in front of the eye. Stopping here avoids a division by zero and
    // mirrored positions; win is left untouched.
    if (clip[3] <= 0.0f)
        return false;
    win[0] = (0.5f + 0.5f * clip[0] / clip[3]) * cam.iWidth;
    win[1] = (0.5f - 0.5f * clip[1] / clip[3]) * cam.iHeight;
    win[2] = 0.5f + 0.5f * clip[2] / clip[3];
    return true;
}

void UnprojectPoint(const CAMERA& cam, const float win[3], float p[3])
{
    float mvp[16], inv[16], out[4];
    MatMul(cam.fProjection, cam.fModelView, mvp);
    MatInverse(mvp, inv);
    const float ndc[4] = {2.0f * win[0] / cam.iWidth - 1.0f, 1.0f - 2.0f * win[1] / cam.iHeight, 2.0f * win[2] - 1.0f,
                          1.0f};
    MatVec(inv, ndc, out);
    // Dividing by the resulting w undoes the perspective division, which is why ndc could start
    // with w = 1.
    for (int k = 0; k < 3; ++k)
        p[k] = out[k] / out[3];
}
