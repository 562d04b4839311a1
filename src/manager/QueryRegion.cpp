// Query region and pick projection: the region (window rows counted from the
// top) is clamped to the viewport's pixels and the application's projection
// is narrowed to the region's pixels.
#include "gl/CurrentContext.h"
#include "surfquery/IntManager.h"
#include "util/PickProjection.h"

#include <GL/glew.h>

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

// A plane distance as stored: a positive distance (the far one may be
// infinite), or 0 for "not set" (zero, negative, NaN, an infinite near).
float PlaneDistance(float f, bool bMayBeInfinite)
{
    if (!(f > 0.0f))
        return 0.0f;
    return std::isinf(f) && !bMayBeInfinite ? 0.0f : f;
}
} // namespace

int CIntManager::SetRegion(int x0, int y0, int x1, int y1)
{
    if (!m_bReady)
        return FailNotReady(-3, "SetRegion");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("SetRegion");
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    const int iOld[4] = {m_iX0, m_iY0, m_iX1, m_iY1};
    const int iOldWidth = m_iX1 - m_iX0 + 1;
    const int iOldHeight = m_iY1 - m_iY0 + 1;
    // The view's rows in the top-down convention: its top edge is the
    // bottom-up window row v[1] + v[3].
    const int H = WindowHeight(v);
    const int iMaxX = v[0] + v[2] - 1, iMinY = H - v[1] - v[3], iMaxY = H - v[1] - 1;
    // A region that shares no pixel with the view (its corners in the wrong
    // order collapse to the first) would be clamped onto an edge pixel the
    // caller did not ask for: refused, the last region stays.
    if ((x1 > x0 ? x1 : x0) < v[0] || x0 > iMaxX || (y1 > y0 ? y1 : y0) < iMinY || y0 > iMaxY)
        return Fail(-4, "SetRegion", "the region shares no pixel with the viewport, or the viewport is empty",
                    "give window pixels inside glViewport's rectangle, rows from the top");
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
        return Fail(-2, "SetRegion", "output targets of the new size could not be made",
                    "use a smaller region or fewer output kinds; the last region stays");
    }
    UpdatePickProjection();
    return 0;
}

int CIntManager::SetWindowHeight(int iHeight)
{
    if (iHeight < 0)
        return Fail(-1, "SetWindowHeight", "the height is negative",
                    "pass the window's height in pixels, or 0 for the viewport's top edge");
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
    fNear = PlaneDistance(fNear, false);
    if (fNear == m_fNear || !sqgl::ContextIsCurrent())
        return;
    m_fNear = fNear;
    UpdatePickProjection();
}

void CIntManager::SetFarPlane(float fFar)
{
    fFar = PlaneDistance(fFar, true);
    if (fFar == m_fFar || !sqgl::ContextIsCurrent())
        return;
    m_fFar = fFar;
    UpdatePickProjection();
}

int CIntManager::SetProjectionMatrix(const float* pMatrix)
{
    if (!m_bReady)
        return FailNotReady(-3, "SetProjectionMatrix");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("SetProjectionMatrix");
    if (pMatrix != nullptr && !sqpick::IsInvertible(pMatrix))
        return Fail(-1, "SetProjectionMatrix", "an entry is not finite or the matrix is singular",
                    "pass the camera's invertible projection, column-major as glLoadMatrixf takes it");
    m_bProjection = pMatrix != nullptr;
    for (int i = 0; i < 16 && m_bProjection; ++i)
        m_fProjection[i] = pMatrix[i];
    UpdatePickProjection();
    return 0;
}

void CIntManager::UpdatePickProjection()
{
    GLint v[4];
    GLdouble P[16];
    glGetIntegerv(GL_VIEWPORT, v);
    if (m_bProjection)
        for (int i = 0; i < 16; ++i)
            P[i] = m_fProjection[i];
    else
        glGetDoublev(GL_PROJECTION_MATRIX, P);
    const double H = WindowHeight(v);
    // The region's pixel edges in OpenGL's bottom-up window coordinates.
    const sqpick::WINDOWRECT rect = {double(m_iX0),
                                     m_iX1 + 1.0,
                                     H - m_iY1 - 1.0,
                                     H - double(m_iY0),
                                     {double(v[0]), double(v[1]), double(v[2]), double(v[3])}};
    const sqpick::PICK pick = sqpick::BuildPick(P, rect, m_fNear, m_fFar);
    for (int i = 0; i < 16; ++i)
        m_fPickProjection[i] = static_cast<float>(pick.fMatrix[i]);
    m_bReversedDepth = pick.bReversedDepth;
    m_bHasPickProjection = true;
}
