// GL state blocks: backup and restore of what an operation changes, and the
// set-up each kind of draw relies on.
#include "gl/GLState.h"

#include <GL/glu.h>

#include <initializer_list>

namespace sqgl
{
namespace
{
// Entry i is read into m_iImage[i], and RestoreBindings passes the values to glBindImageTexture by
// that index, so this order and the arguments there must change together.
const GLenum kImageQueries[6] = {GL_IMAGE_BINDING_NAME,  GL_IMAGE_BINDING_LEVEL,  GL_IMAGE_BINDING_LAYERED,
                                 GL_IMAGE_BINDING_LAYER, GL_IMAGE_BINDING_ACCESS, GL_IMAGE_BINDING_FORMAT};

// GLEW leaves an entry point null when the driver does not offer it, so the pointer itself
// answers, with no version or extension test. Before glewInit has run it is null as well.
bool HasSamplers()
{
    return glBindSampler != nullptr;
}

bool HasImageUnits()
{
    return glBindImageTexture != nullptr;
}

// Separate draw and read framebuffer bindings (GL 3.0 or
// GL_EXT_framebuffer_blit).
bool HasSeparateReadFramebuffer()
{
    // Where this is false there is one framebuffer binding for both uses, and naming the read one
    // in a query or a bind would raise a GL error.
    return GLEW_VERSION_3_0 || GLEW_EXT_framebuffer_blit;
}

bool HasClipControl()
{
    return glClipControl != nullptr;
}

// The saved name if it still names an object (pfnIs: glIsTexture and its
// kind), else 0.
GLuint Alive(GLint iName, GLboolean(GLAPIENTRY* pfnIs)(GLuint))
{
    const GLuint u = static_cast<GLuint>(iName);
    // Name 0 is answered without calling pfnIs. A deleted name must not go back to a bind:
    // glUseProgram would raise an error, and in a compatibility context binding a deleted texture
    // or buffer name can create a new, empty object under it.
    return u != 0 && pfnIs(u) ? u : 0;
}

// Leaves eMode as the matrix mode. With GL_TEXTURE the matrix loaded is that of the active unit,
// so the caller selects the unit beforehand and the final mode afterwards.
void LoadMatrix(GLenum eMode, const GLfloat* pfMatrix)
{
    glMatrixMode(eMode);
    glLoadIdentity();
    glMultMatrixf(pfMatrix);
}

// Tests, blending and clamping that would drop, mix or clamp the fragments
// of a float write.
void SetUpFragmentWrite()
{
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_RASTERIZER_DISCARD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (glClampColorARB != nullptr)
    {
        glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
        glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
    }
    glDepthRange(0.0, 1.0);
    if (HasClipControl())
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}
} // namespace

// Reads everything before it pushes, and puts the active unit back after each detour, so the
// groups pushed at the end hold the caller's state untouched. The attribute stacks are last in,
// first out, so nested blocks must close in reverse order, in the same context.
CStateBlock::CStateBlock(const BACKUP& What) : m_uKeep(What.uKeep), m_eAttribBits(What.eAttribBits)
{
    if (m_eAttribBits & GL_COLOR_BUFFER_BIT)
        m_uKeep |= KEEP_FRAMEBUFFER;
    if (m_uKeep & KEEP_FRAMEBUFFER)
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &m_iDrawFramebuffer);
        m_iReadFramebuffer = m_iDrawFramebuffer;
        if (HasSeparateReadFramebuffer())
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &m_iReadFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &m_iRenderbuffer);
    }
    if (m_uKeep & KEEP_PROGRAM)
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_iProgram);
    if (m_uKeep & KEEP_VIEW)
    {
        glGetIntegerv(GL_VIEWPORT, m_iViewport);
        glGetIntegerv(GL_MATRIX_MODE, &m_iMatrixMode);
        glGetFloatv(GL_MODELVIEW_MATRIX, m_fModelview);
        glGetFloatv(GL_PROJECTION_MATRIX, m_fProjection);
    }
    if (m_uKeep & KEEP_PIXEL_STORE)
    {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_iPackBuffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &m_iUnpackBuffer);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    }
    if ((m_uKeep & KEEP_IMAGE_UNIT0) && HasImageUnits())
        for (int i = 0; i < 6; ++i)
            glGetIntegeri_v(kImageQueries[i], 0, &m_iImage[i]);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &m_iActiveUnit);
    if (m_uKeep & KEEP_VIEW)
    {
        // GL_TEXTURE_MATRIX is answered for the active unit, hence the short switch to unit 0.
        glActiveTexture(GL_TEXTURE0);
        glGetFloatv(GL_TEXTURE_MATRIX, m_fTexture0);
        glActiveTexture(static_cast<GLenum>(m_iActiveUnit));
    }
    KeepUnits(What.iFirstUnit, What.iNumUnits);
    if (m_eAttribBits & GL_ENABLE_BIT)
        m_bDiscard = glIsEnabled(GL_RASTERIZER_DISCARD) != GL_FALSE;
    if (m_eAttribBits != 0)
        glPushAttrib(m_eAttribBits);
}

void CStateBlock::KeepUnits(int iFirst, int iCount)
{
    if (iCount <= 0)
        return;
    // Read afresh instead of taken from m_iActiveUnit: after a set-up the active unit may no
    // longer be the one saved on construction.
    GLint iActive = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    // Units are appended to those already saved. With 30 in the table, KeepUnits(8, 4) records
    // units 8 and 9, reaches kMaxUnits and leaves out 10 and 11, whose bindings are then not
    // restored.
    for (int i = 0; i < iCount && m_iNumUnits < kMaxUnits; ++i)
    {
        UNIT& U = m_Units[m_iNumUnits++];
        U.iUnit = iFirst + i;
        U.iTexture = 0;
        U.iSampler = 0;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(U.iUnit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &U.iTexture);
        if (HasSamplers())
            glGetIntegerv(GL_SAMPLER_BINDING, &U.iSampler);
    }
    glActiveTexture(static_cast<GLenum>(iActive));
}

void CStateBlock::ActivateSavedUnit() const
{
    glActiveTexture(static_cast<GLenum>(m_iActiveUnit));
}

// The order matters: the discard switch follows the pop, which could overwrite it, and
// RestoreUnits comes last because RestoreView leaves unit 0 active while RestoreUnits ends on the
// caller's unit.
CStateBlock::~CStateBlock()
{
    if (m_uKeep & KEEP_FRAMEBUFFER)
    {
        // Before the pop: the draw and read buffers go back to the
        // framebuffer they belong to.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Alive(m_iDrawFramebuffer, glIsFramebufferEXT));
        // GL_FRAMEBUFFER_EXT sets the draw and the read binding together, so a separate read
        // binding has to be put back second.
        if (HasSeparateReadFramebuffer())
            glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, Alive(m_iReadFramebuffer, glIsFramebufferEXT));
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, Alive(m_iRenderbuffer, glIsRenderbufferEXT));
    }
    if (m_eAttribBits != 0)
        glPopAttrib();
    if (m_eAttribBits & GL_ENABLE_BIT)
    {
        if (m_bDiscard)
            glEnable(GL_RASTERIZER_DISCARD);
        else
            glDisable(GL_RASTERIZER_DISCARD);
    }
    if (m_uKeep & KEEP_PROGRAM)
        glUseProgram(Alive(m_iProgram, glIsProgram));
    RestoreBindings();
    RestoreView();
    RestoreUnits();
}

void CStateBlock::RestoreBindings() const
{
    if (m_uKeep & KEEP_PIXEL_STORE)
    {
        glPopClientAttrib();
        glBindBuffer(GL_PIXEL_PACK_BUFFER, Alive(m_iPackBuffer, glIsBuffer));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, Alive(m_iUnpackBuffer, glIsBuffer));
    }
    if ((m_uKeep & KEEP_IMAGE_UNIT0) && HasImageUnits())
    {
        const GLuint uTexture = Alive(m_iImage[0], glIsTexture);
        glBindImageTexture(0, uTexture, m_iImage[1], static_cast<GLboolean>(m_iImage[2] != 0), m_iImage[3],
                           static_cast<GLenum>(m_iImage[4]), static_cast<GLenum>(m_iImage[5]));
    }
}

void CStateBlock::RestoreView() const
{
    if (!(m_uKeep & KEEP_VIEW))
        return;
    glActiveTexture(GL_TEXTURE0);
    LoadMatrix(GL_TEXTURE, m_fTexture0);
    LoadMatrix(GL_PROJECTION, m_fProjection);
    LoadMatrix(GL_MODELVIEW, m_fModelview);
    glMatrixMode(static_cast<GLenum>(m_iMatrixMode));
    glViewport(m_iViewport[0], m_iViewport[1], m_iViewport[2], m_iViewport[3]);
}

// Example: unit 3, saved on construction with texture 7 and again by KeepUnits with texture 9,
// gets 9 first and 7 last, so 7 remains.
void CStateBlock::RestoreUnits() const
{
    // Last saved first, so that a unit saved twice ends with its first
    // (outermost) binding.
    for (int i = m_iNumUnits - 1; i >= 0; --i)
    {
        const UNIT& U = m_Units[i];
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(U.iUnit));
        glBindTexture(GL_TEXTURE_2D, Alive(U.iTexture, glIsTexture));
        if (HasSamplers())
            glBindSampler(static_cast<GLuint>(U.iUnit), Alive(U.iSampler, glIsSampler));
    }
    // Runs even when no unit was saved, which undoes the switch to unit 0 made in RestoreView.
    glActiveTexture(static_cast<GLenum>(m_iActiveUnit));
}

void SetUpMapWrite()
{
    SetUpFragmentWrite();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_CLAMP);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
    glDisable(GL_POINT_SPRITE_ARB);
    glPointSize(1.0f);
    GLint iPlanes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &iPlanes);
    for (int i = 0; i < iPlanes; ++i)
        glDisable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
    glActiveTexture(GL_TEXTURE0);
    for (GLenum eCoord : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        glDisable(eCoord);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void SetUpTargetWrite(bool bReversedDepth)
{
    SetUpFragmentWrite();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // Both functions accept equal depth: of two fragments at the same depth, the one drawn later
    // stays.
    glDepthFunc(bReversedDepth ? GL_GEQUAL : GL_LEQUAL);
}

void SetUpFixedFunctionDraw()
{
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_SUM_EXT);
    // Texturing switches are per unit; counting down makes unit 0 the last one selected.
    for (int i = kMapUnits - 1; i >= 0; --i)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_3D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
}

// A sampler object bound to a unit overrides the filter and wrap parameters of its texture; 0
// removes the override. A CStateBlock gives the old sampler back only for units it has saved.
void UseTextureSamplers(int iFirst, int iCount)
{
    if (!HasSamplers())
        return;
    for (int i = 0; i < iCount; ++i)
        glBindSampler(static_cast<GLuint>(iFirst + i), 0);
}

void SetUpPixelStore()
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    const GLenum kPack[8] = {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,   GL_PACK_ROW_LENGTH,  GL_PACK_IMAGE_HEIGHT,
                             GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_IMAGES, GL_PACK_ALIGNMENT};
    const GLenum kUnpack[8] = {GL_UNPACK_SWAP_BYTES,   GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                               GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                               GL_UNPACK_SKIP_IMAGES,  GL_UNPACK_ALIGNMENT};
    for (int i = 0; i < 8; ++i)
    {
        // Alignment stands last, at index 7, in both lists: it gets 4 and the other seven
        // parameters get 0, which also means false for the swap and bit-order switches.
        const GLint iValue = i == 7 ? 4 : 0;
        glPixelStorei(kPack[i], iValue);
        glPixelStorei(kUnpack[i], iValue);
    }
}

void LoadPixelOrtho(int w, int h)
{
    // gluOrtho2D multiplies the current matrix, so the identity has to be loaded first. With w =
    // 640, x = 0 maps to -1, 320 to 0 and 640 to 1.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, w, 0.0, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool AnyClipPlaneEnabled()
{
    static GLint iPlanes = -1; // a driver constant, asked once
    // If the query fails, iPlanes stays -1: the loop is skipped, the answer is false, and the next
    // call asks again.
    if (iPlanes < 0)
        glGetIntegerv(GL_MAX_CLIP_PLANES, &iPlanes);
    for (int i = 0; i < iPlanes; ++i)
        if (glIsEnabled(GL_CLIP_PLANE0 + static_cast<GLenum>(i)))
            return true;
    return false;
}

bool IsDefaultClipControl()
{
    if (!HasClipControl())
        return true;
    GLint iOrigin = GL_LOWER_LEFT, iDepth = GL_NEGATIVE_ONE_TO_ONE;
    glGetIntegerv(GL_CLIP_ORIGIN, &iOrigin);
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &iDepth);
    return iOrigin == GL_LOWER_LEFT && iDepth == GL_NEGATIVE_ONE_TO_ONE;
}
} // namespace sqgl
