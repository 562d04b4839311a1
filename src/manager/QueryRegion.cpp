// Query region and pick projection: the region (window rows counted from the
// top) is clamped to the viewport's pixels and the application's projection
// is narrowed to the region's pixels.
#include "surfquery/IntManager.h"

#include <GL/glu.h>

#include <cmath>

namespace
{
int Clamp(int v, int iLow, int iHigh)
{
    if (v > iHigh)
        v = iHigh;
    if (v < iLow)
        v = iLow;
    return v;
}

// Column-major glFrustum / glOrtho matrices, computed here so that building
// the pick projection touches no GL state. Returns false for the planes the
// GL would reject; the caller then uses the identity, as the GL would.
bool FrustumMatrix(double l, double r, double b, double t, double n, double f, double* m)
{
    if (!(n > 0.0) || !(f > 0.0) || !std::isfinite(n) || !std::isfinite(f) || n == f || l == r || b == t)
        return false;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    m[0] = 2.0 * n / (r - l);
    m[5] = 2.0 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0;
    m[14] = -2.0 * f * n / (f - n);
    return true;
}

bool OrthoMatrix(double l, double r, double b, double t, double n, double f, double* m)
{
    if (!std::isfinite(n) || !std::isfinite(f) || n == f || l == r || b == t)
        return false;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    m[0] = 2.0 / (r - l);
    m[5] = 2.0 / (t - b);
    m[10] = -2.0 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0;
    return true;
}
} // namespace

int CIntManager::SetRegion(int x0, int y0, int x1, int y1)
{
    if (!m_bReady)
        return -3;
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    const int iOld[4] = {m_iX0, m_iY0, m_iX1, m_iY1};
    const int iOldWidth = m_iX1 - m_iX0 + 1;
    const int iOldHeight = m_iY1 - m_iY0 + 1;
    // The view's rows in the top-down convention: its top edge is the
    // bottom-up window row v[1] + v[3].
    const int H = WindowHeight(v);
    const int iMaxX = v[0] + v[2] - 1, iMinY = H - v[1] - v[3], iMaxY = H - v[1] - 1;
    m_iX0 = Clamp(x0, v[0], iMaxX);
    m_iY0 = Clamp(y0, iMinY, iMaxY);
    m_iX1 = Clamp(x1, v[0], iMaxX);
    m_iY1 = Clamp(y1, iMinY, iMaxY);
    if (m_iX1 < m_iX0)
        m_iX1 = m_iX0;
    if (m_iY1 < m_iY0)
        m_iY1 = m_iY0;
    // New targets are made before the old ones go: when they cannot be
    // made, the region and the targets stay as they were.
    if ((m_iX1 - m_iX0 + 1 != iOldWidth || m_iY1 - m_iY0 + 1 != iOldHeight) && CreateTargets() != 0)
    {
        m_iX0 = iOld[0], m_iY0 = iOld[1], m_iX1 = iOld[2], m_iY1 = iOld[3];
        return -2;
    }
    UpdatePickProjection();
    return 0;
}

int CIntManager::SetWindowHeight(int iHeight)
{
    if (iHeight < 0)
        return -1;
    m_iWindowHeight = iHeight;
    return 0;
}

int CIntManager::WindowHeight(const GLint* piViewport) const
{
    return m_iWindowHeight > 0 ? m_iWindowHeight : piViewport[1] + piViewport[3];
}

void CIntManager::GetRegion(int* x0, int* y0, int* x1, int* y1)
{
    if (!m_bReady)
        return;
    if (x0 != nullptr)
        *x0 = m_iX0;
    if (y0 != nullptr)
        *y0 = m_iY0;
    if (x1 != nullptr)
        *x1 = m_iX1;
    if (y1 != nullptr)
        *y1 = m_iY1;
}

void CIntManager::SetNearPlane(float fNear)
{
    if (fNear == m_fNear)
        return;
    m_fNear = fNear;
    UpdatePickProjection();
}

void CIntManager::SetFarPlane(float fFar)
{
    if (fFar == m_fFar)
        return;
    m_fFar = fFar;
    UpdatePickProjection();
}

void CIntManager::UpdatePickProjection()
{
    GLint v[4];
    GLdouble P[16];
    glGetIntegerv(GL_VIEWPORT, v);
    glGetDoublev(GL_PROJECTION_MATRIX, P);
    const GLdouble M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double H = WindowHeight(v);

    // Top-left corner of the region's first pixel and bottom-right corner of
    // its last, in OpenGL's bottom-up window coordinates, on the near plane.
    GLdouble ax, ay, az, bx, by, bz;
    const bool bA = gluUnProject(m_iX0, H - m_iY0, 0.0, M, P, v, &ax, &ay, &az) == GL_TRUE;
    const bool bB = gluUnProject(m_iX1 + 1.0, H - m_iY1 - 1.0, 0.0, M, P, v, &bx, &by, &bz) == GL_TRUE;

    // An orthographic camera (fourth row 0, 0, 0, 1) gets an orthographic
    // pick; every other projection a perspective one.
    const bool bOrtho = P[3] == 0.0 && P[7] == 0.0 && P[11] == 0.0 && P[15] == 1.0;
    double R[16];
    bool bOk = bA && bB;
    if (bOk)
        bOk = bOrtho ? OrthoMatrix(ax, bx, by, ay, m_fNear, m_fFar, R)
                     : FrustumMatrix(ax, bx, by, ay, m_fNear, m_fFar, R);
    for (int i = 0; i < 16; ++i)
        m_fPickProjection[i] = bOk ? static_cast<float>(R[i]) : ((i % 5 == 0) ? 1.0f : 0.0f);
    m_bHasPickProjection = true;
}
