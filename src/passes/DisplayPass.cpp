// Display pass and debug overlay: objects drawn into the window through
// their render programs, and each object's position map and the first
// output target laid over the window.
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "passes/QueryPaths.h"
#include "programs/DeformParameters.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

namespace
{
// The unit the render program reads the position map from: the last texture
// image unit, beyond the fixed-function units, so that the application's own
// textures on units 0 .. 7 still shade the fragments.
int PositionUnit()
{
    GLint iUnits = 1;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
    return iUnits > 1 ? iUnits - 1 : 0;
}

// The window clear (colour and depth groups) and the texturing switch of
// each object's draw (enable group), the framebuffer, the program, the
// position unit with its sampler, and the view when bView (an object drawn
// with the application's own matrices).
sqgl::BACKUP RenderBackup(bool bView = false)
{
    return {sqgl::KEEP_FRAMEBUFFER | sqgl::KEEP_PROGRAM | (bView ? sqgl::KEEP_VIEW : 0u),
            GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT, PositionUnit(), 1};
}

// The projection given to SetProjectionMatrix and the object's modelview
// given to SetModelViewMatrix, in place of the current ones.
void LoadOwnMatrices(const CIntObj& obj)
{
    if (obj.m_pManager->m_bProjection)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(obj.m_pManager->m_fProjection);
    }
    glMatrixMode(GL_MODELVIEW);
    if (obj.m_bModelView)
        glLoadMatrixf(obj.m_fModelView);
}

// Binds the framebuffer the display pass draws into: the window's
// (framebuffer 0) when it is complete; where it is not (a context made
// without a surface has no window to draw into), the framebuffer object the
// caller has bound for drawing, when it is complete. False, with framebuffer
// 0 bound, when neither is drawable. Checking completeness queues no error.
bool BindDisplayFramebuffer()
{
    GLint iCaller = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &iCaller);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    if (iCaller == 0)
        return false;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(iCaller));
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return false;
}

// Render's -4: BindDisplayFramebuffer found nothing to draw into.
int FailNothingDrawable(CIntManager& man)
{
    return man.Fail(-4, "Render",
                    "framebuffer 0 is not complete (no window) and no complete framebuffer object is bound",
                    "bind a complete framebuffer object of your own to draw into");
}

// The overlay's quads: the map-write and fixed-function set-ups' groups, the
// texture group (unit 0's environment), the current texture coordinate, the
// program and view, and unit 0 with its sampler.
const sqgl::BACKUP kOverlayBackup = {sqgl::KEEP_PROGRAM | sqgl::KEEP_VIEW,
                                     GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT |
                                         GL_POINT_BIT | GL_LIGHTING_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT |
                                         GL_TEXTURE_BIT | GL_CURRENT_BIT,
                                     0, 1};
} // namespace

int CIntManager::Render()
{
    if (!m_bReady)
        return FailNotReady(-3, "Render");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("Render");
    sqgl::CStateBlock backup(RenderBackup());
    if (!BindDisplayFramebuffer())
        return FailNothingDrawable(*this);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (CIntObj* pObj : m_Objects)
        pObj->Render();
    return 0;
}

void CIntManager::DrawDebugOverlay()
{
    if (!sqgl::ContextIsCurrent())
        return;
    for (CIntObj* pObj : m_Objects)
        pObj->DrawDebugOverlay();
}

int CIntObj::Render()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("Render");
    sqpass::BringUpToDate(*this);
    const bool bOwnMatrices = m_pManager->m_bProjection || m_bModelView;
    sqgl::CStateBlock backup(RenderBackup(bOwnMatrices));
    if (!BindDisplayFramebuffer())
        return FailNothingDrawable(*m_pManager);
    backup.KeepUnits(sqdeform::kFirstTextureUnit, sqdeform::TextureCount(*this));
    if (bOwnMatrices)
        LoadOwnMatrices(*this);
    const int iUnit = PositionUnit();
    glEnable(GL_TEXTURE_2D);
    sqgl::UseTextureSamplers(iUnit, 1);
    if (m_pfnQuery != nullptr)
    {
        // The render program reads the deformed positions from s0.
        glActiveTexture(GL_TEXTURE0 + iUnit);
        glBindTexture(GL_TEXTURE_2D, m_uPositionMap);
        glUseProgramObjectARB(m_hRender);
        if (m_hRender != 0)
        {
            glUniform1iARB(m_iRenderVtMapSize, m_iVtMapSize);
            glUniform1iARB(glGetUniformLocationARB(m_hRender, "s0"), iUnit);
            sqdeform::ApplyParameters(*this, m_hRender);
        }
        sqdeform::BindTextures(*this);
        backup.ActivateSavedUnit();
        m_pfnQuery(this, 0, m_iUserWord);
        glUseProgramObjectARB(0);
    }
    if (m_pfnCustom != nullptr && m_pManager->m_bOutputs[OUT_CUSTOM])
        m_pfnCustom(this, m_iUserWord);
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
    if (!sqgl::ContextIsCurrent())
        return;
    sqpass::BringUpToDate(*this);
    GLint iViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, iViewport);
    const int vw = iViewport[2], vh = iViewport[3];
    sqgl::CStateBlock backup(kOverlayBackup);
    sqgl::SetUpMapWrite();
    sqgl::SetUpFixedFunctionDraw();
    sqgl::UseTextureSamplers(0, 1);
    glUseProgramObjectARB(0);
    sqgl::LoadPixelOrtho(vw, vh);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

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
    const int x0 = man.m_iX0 - iViewport[0], x1 = man.m_iX1 + 1 - iViewport[0];
    const int iTop = man.WindowHeight(iViewport) - iViewport[1];
    const int yTop = iTop - man.m_iY0, yBottom = iTop - man.m_iY1 - 1;
    const int iRegionQuad[8] = {x0, yTop, x1, yTop, x1, yBottom, x0, yBottom};
    const float fRegionTex[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    TexturedQuad(iRegionQuad, fRegionTex);
}
