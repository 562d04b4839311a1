// Display pass and debug overlay: objects drawn into the window through
// their render programs, and each object's position map and the first
// output target laid over the window.
#include "gl/PassState.h"
#include "programs/DeformParameters.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

int CIntManager::Render()
{
    if (!m_bReady)
        return -3;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (CIntObj* pObj : m_Objects)
        pObj->Render();
    glUseProgramObjectARB(0);
    return 0;
}

void CIntManager::DrawDebugOverlay()
{
    for (CIntObj* pObj : m_Objects)
        pObj->DrawDebugOverlay();
}

int CIntObj::Render()
{
    glEnable(GL_TEXTURE_2D);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (m_pfnQuery != nullptr)
    {
        // The render program reads the deformed positions from s0. The
        // position map goes on the last texture image unit, beyond the
        // fixed-function units, so the application's own textures on units
        // 0 .. 7 still shade the fragments; its binding there is put back.
        GLint iActiveUnit = GL_TEXTURE0, iUnits = 1, iSaved = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &iActiveUnit);
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
        const int iUnit = iUnits > 1 ? iUnits - 1 : 0;
        glActiveTexture(GL_TEXTURE0 + iUnit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &iSaved);
        glBindTexture(GL_TEXTURE_2D, m_uPositionMap);
        glActiveTexture(static_cast<GLenum>(iActiveUnit));
        glUseProgramObjectARB(m_hRender);
        if (m_hRender != 0)
        {
            glUniform1iARB(m_iRenderVtMapSize, m_iVtMapSize);
            glUniform1iARB(glGetUniformLocationARB(m_hRender, "s0"), iUnit);
            sqdeform::ApplyParameters(*this, m_hRender);
        }
        sqdeform::SAVEDUNITS units;
        sqdeform::BindTextures(*this, units);
        m_pfnQuery(this, 0, m_iUserWord);
        sqdeform::RestoreTextures(units);
        glUseProgramObjectARB(0);
        glActiveTexture(GL_TEXTURE0 + iUnit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(iSaved));
        glActiveTexture(static_cast<GLenum>(iActiveUnit));
    }
    if (m_pfnCustom != nullptr && m_pManager->m_bOutputs[OUT_CUSTOM])
        m_pfnCustom(this, m_iUserWord);
    glDisable(GL_TEXTURE_2D);
    return 0;
}

namespace
{
// One textured quad; corners (x, y) with texture coordinates (s, t), in the
// order given.
void TexturedQuad(const int* piCorners, const float* pfTex)
{
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i)
    {
        glTexCoord2f(pfTex[2 * i], pfTex[2 * i + 1]);
        glVertex2i(piCorners[2 * i], piCorners[2 * i + 1]);
    }
    glEnd();
}
} // namespace

void CIntObj::DrawDebugOverlay()
{
    sqpass::SavedView view;
    sqpass::SaveView(view);
    const int vw = view.iViewport[2], vh = view.iViewport[3];
    glDisable(GL_DEPTH_TEST);
    glUseProgramObjectARB(0);
    sqpass::LoadPixelOrtho(vw, vh);
    glEnable(GL_TEXTURE_2D);

    // The position map as a (S + 50)-pixel square at the top-left corner,
    // its first row at the top.
    const int d = m_iVtMapSize + 50;
    glBindTexture(GL_TEXTURE_2D, m_uPositionMap);
    const int iMapQuad[8] = {0, vh, d, vh, d, vh - d, 0, vh - d};
    const float fMapTex[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    TexturedQuad(iMapQuad, fMapTex);

    // The first output target exactly over the region's pixels: region
    // columns and rows (top-down window rows) in the viewport's own pixels.
    const CIntManager& man = *m_pManager;
    glBindTexture(GL_TEXTURE_2D, man.m_uTargets[0]);
    const int x0 = man.m_iX0 - view.iViewport[0], x1 = man.m_iX1 + 1 - view.iViewport[0];
    const int iTop = man.WindowHeight(view.iViewport) - view.iViewport[1];
    const int yTop = iTop - man.m_iY0, yBottom = iTop - man.m_iY1 - 1;
    const int iRegionQuad[8] = {x0, yTop, x1, yTop, x1, yBottom, x0, yBottom};
    const float fRegionTex[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    TexturedQuad(iRegionQuad, fRegionTex);

    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    sqpass::RestoreView(view);
    glEnable(GL_DEPTH_TEST);
}
