// GL state helpers shared by the encode, query and display passes. Internal.
#ifndef SURFQUERY_PASSSTATE_H
#define SURFQUERY_PASSSTATE_H

#include <GL/glew.h>

namespace sqpass
{
/// The viewport and the modelview and projection matrices of the caller.
struct SavedView
{
    GLint iViewport[4];
    GLfloat fModelview[16];
    GLfloat fProjection[16];
};

/// Pushes the attribute groups in mask and remembers the framebuffer bound
/// now and the rasteriser-discard switch, which the attribute stack does not
/// cover; Pop binds that framebuffer again before popping, so that the
/// popped draw and read buffers land on the framebuffer they were saved
/// from, then sets the switch back.
class CAttribScope
{
public:
    explicit CAttribScope(GLbitfield mask);
    void Pop();

private:
    GLint m_iFramebuffer = 0;
    GLboolean m_bDiscard = GL_FALSE;
};

/// Reads the viewport and both matrices into view.
void SaveView(SavedView& view);
/// Loads both matrices back (identity times the saved copy, modelview last,
/// so the matrix mode ends at GL_MODELVIEW) and the viewport.
void RestoreView(const SavedView& view);
/// Selects GL_PROJECTION, loads gluOrtho2D(0, w, 0, h), then GL_MODELVIEW
/// with the identity: one unit per pixel of a w x h viewport.
void LoadPixelOrtho(int w, int h);

/// Fragment and vertex colour clamping off, so float targets receive the
/// values the programs and callbacks write.
void UnclampColours();
/// State every write into float maps relies on: no blending, no alpha,
/// stencil, scissor or depth test, no culling, no smoothing, no logic op, no
/// rasteriser discard, point size 1, full colour mask, no clamping.
void SetMapWriteState();
/// State every write into the output targets relies on: no blending, no
/// alpha, stencil or scissor test, no logic op, no rasteriser discard, full
/// colour and depth mask, depth test on with GL_LEQUAL, no clamping. Face
/// culling and polygon mode are left as the caller set them.
void SetTargetWriteState();
/// Fixed-function state a custom callback must not inherit from the
/// caller: no lighting, fog, colour sum or texturing on units 0 to 7 (the
/// callback may enable what it wants itself).
void SetCustomDrawState();
} // namespace sqpass

#endif
