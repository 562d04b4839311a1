// GL state helpers shared by the encode, query and display passes.
#include "gl/PassState.h"

#include <GL/glu.h>

namespace sqpass
{
// Nothing pops on destruction: Pop must be called once for each scope, innermost first, while the
// same context is current.
CAttribScope::CAttribScope(GLbitfield mask)
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &m_iFramebuffer);
    m_bDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
    glPushAttrib(mask);
}

void CAttribScope::Pop()
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(m_iFramebuffer));
    glPopAttrib();
    if (m_bDiscard)
        glEnable(GL_RASTERIZER_DISCARD);
}

// The matrix mode is not saved, so a caller that relies on a mode other than GL_MODELVIEW after
// RestoreView must set it again.
void SaveView(SavedView& view)
{
    glGetIntegerv(GL_VIEWPORT, view.iViewport);
    glGetFloatv(GL_MODELVIEW_MATRIX, view.fModelview);
    glGetFloatv(GL_PROJECTION_MATRIX, view.fProjection);
}

void RestoreView(const SavedView& view)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultMatrixf(view.fProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixf(view.fModelview);
    glViewport(view.iViewport[0], view.iViewport[1], view.iViewport[2], view.iViewport[3]);
}

void LoadPixelOrtho(int w, int h)
{
    // Both matrices are replaced without being pushed, so the caller's survive only if they were
    // saved first, as SaveView does.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, w, 0.0, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void UnclampColours()
{
    // GLEW leaves the pointer null where the driver has no colour clamp control, and calling it
    // would crash.
    if (glClampColorARB == nullptr)
        return;
    glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
    glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
}

namespace
{
// Tests and blending that would drop or mix fragments of a float write.
void DisableFragmentTests()
{
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_RASTERIZER_DISCARD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    UnclampColours();
}
} // namespace

// Polygon mode, user clip planes, depth range and clip control are not touched here, so the values
// already set still apply to the write.
void SetMapWriteState()
{
    DisableFragmentTests();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
    glDisable(GL_POINT_SPRITE_ARB);
    glPointSize(1.0f);
}

void SetCustomDrawState()
{
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_SUM_EXT);
    // Counts down so that unit 0 is the active one on return.
    for (int i = 7; i >= 0; --i)
    {
        glActiveTexture(GL_TEXTURE0 + i);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_3D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
}

void SetTargetWriteState()
{
    DisableFragmentTests();
    // With the depth test disabled no depth would be written, whatever the mask says.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
}
} // namespace sqpass
