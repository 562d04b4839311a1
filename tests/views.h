// Test and benchmark helpers: the two cameras down the z axis that most
// queries look through, and the readback of every target.
#ifndef SURFQUERY_TESTS_VIEWS_H
#define SURFQUERY_TESTS_VIEWS_H

#include <surfquery/IntManager.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <vector>

namespace sqtest
{
/// Loads an orthographic projection of [-fHalf, fHalf]^2 (near 1, far 10)
/// and a modelview that looks down -z at (fCentreX, 0, 0) from 5 units
/// away, and leaves the matrix mode GL_MODELVIEW. With a manager, hands it
/// the planes.
inline void LoadOrthoView(double fHalf, CIntManager* pMgr = nullptr, float fCentreX = 0.0f)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-fHalf, fHalf, -fHalf, fHalf, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-fCentreX, 0.0f, -5.0f);
    if (pMgr != nullptr)
    {
        pMgr->SetNearPlane(1.0f);
        pMgr->SetFarPlane(10.0f);
    }
}

/// Loads a 60-degree perspective (aspect 1, near 1, far 20) and a modelview
/// that looks at the origin from (0, 0, 5) with y up, and leaves the matrix
/// mode GL_MODELVIEW. With a manager, hands it the planes.
inline void LoadPerspectiveView(CIntManager* pMgr = nullptr)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    if (pMgr != nullptr)
    {
        pMgr->SetNearPlane(1.0f);
        pMgr->SetFarPlane(20.0f);
    }
}

/// Reads every target of the manager's w x h region through
/// GetResults(float**) into *pTargets (one vector of 4 w h floats each,
/// zero where nothing was written); returns what GetResults returned.
inline int ReadTargets(CIntManager& man, int w, int h, std::vector<std::vector<float>>* pTargets)
{
    pTargets->assign(man.m_iNumTargets, std::vector<float>(4 * static_cast<size_t>(w) * h));
    std::vector<float*> buffers;
    for (auto& t : *pTargets)
        buffers.push_back(t.data());
    return man.GetResults(buffers.data());
}
} // namespace sqtest

#endif
