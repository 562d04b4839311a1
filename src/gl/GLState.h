// GL state blocks of the passes, uploads and readbacks: a backup block saves
// what the operation changes and gives it back when it closes, and the set-up
// functions put in place the state each kind of draw relies on. Internal.
#ifndef SURFQUERY_GLSTATE_H
#define SURFQUERY_GLSTATE_H

#include <GL/glew.h>

namespace sqgl
{
/// Parts of the state a backup saves by hand (the attribute stack does not
/// cover them, or does not restore them on every driver).
enum : unsigned
{
    /// Draw and read framebuffer bindings and the renderbuffer binding.
    KEEP_FRAMEBUFFER = 1u << 0,
    /// The current program.
    KEEP_PROGRAM = 1u << 1,
    /// The viewport, the modelview and projection matrices, the texture
    /// matrix of unit 0 and the matrix mode.
    KEEP_VIEW = 1u << 2,
    /// Pixel pack and unpack store (the client pixel-store group) and the
    /// pixel pack and unpack buffer bindings.
    KEEP_PIXEL_STORE = 1u << 3,
    /// Image unit 0: texture, level, layering, layer, access and format.
    KEEP_IMAGE_UNIT0 = 1u << 4,
};

/// What a backup block saves: the parts above, the attribute groups pushed
/// with glPushAttrib (0: none), and a run of texture units (iNumUnits from
/// iFirstUnit; 0: none) whose GL_TEXTURE_2D binding and sampler object are
/// saved, together with the active unit.
struct BACKUP
{
    unsigned uKeep;
    GLbitfield eAttribBits;
    int iFirstUnit;
    int iNumUnits;
};

/// A backup block: constructed before the set-up, it saves what its BACKUP
/// names; destroyed, it restores all of it (the restore block). Attribute
/// groups are pushed on construction and popped on destruction, with two
/// repairs: GL_RASTERIZER_DISCARD is saved by hand whenever GL_ENABLE_BIT is
/// pushed (the attribute stack does not restore it on Mesa), and a pushed
/// GL_COLOR_BUFFER_BIT also keeps the framebuffer binding, which is put back
/// before the pop so that the popped draw and read buffers land on the
/// framebuffer they were saved from. A program, texture, sampler, buffer or
/// framebuffer that was deleted while the block was open is not rebound (0
/// is bound instead). Blocks nest; they do not allocate.
class CStateBlock
{
public:
    explicit CStateBlock(const BACKUP& What);
    ~CStateBlock();
    CStateBlock(const CStateBlock&) = delete;
    CStateBlock& operator=(const CStateBlock&) = delete;

    /// Saves iCount more texture units from iFirst (2D binding and sampler),
    /// for a pass that binds textures beyond its own run; may be called
    /// after the set-up, before the binds. Keeps the active unit. Units past
    /// kMaxUnits in all are ignored.
    void KeepUnits(int iFirst, int iCount);

    /// Makes the active unit saved on construction active again, inside
    /// the block: for a callback that draws with the caller's active unit
    /// after the set-up bound textures elsewhere. No GL query.
    void ActivateSavedUnit() const;

    static const int kMaxUnits = 32;

private:
    struct UNIT
    {
        GLint iUnit, iTexture, iSampler;
    };
    void RestoreView() const;
    void RestoreUnits() const;
    void RestoreBindings() const;

    unsigned m_uKeep;
    GLbitfield m_eAttribBits;
    bool m_bDiscard = false;
    GLint m_iDrawFramebuffer = 0, m_iReadFramebuffer = 0, m_iRenderbuffer = 0;
    GLint m_iProgram = 0;
    GLint m_iViewport[4] = {0, 0, 0, 0};
    GLint m_iMatrixMode = GL_MODELVIEW;
    GLfloat m_fModelview[16] = {}, m_fProjection[16] = {}, m_fTexture0[16] = {};
    GLint m_iPackBuffer = 0, m_iUnpackBuffer = 0;
    GLint m_iImage[6] = {0, 0, 0, 0, GL_READ_ONLY, GL_R8};
    GLint m_iActiveUnit = GL_TEXTURE0;
    int m_iNumUnits = 0;
    UNIT m_Units[kMaxUnits] = {};
};

/// Backup of the operations that build or delete programs (they make
/// programs current to look up and set uniforms): the current program.
const BACKUP kProgramBackup = {KEEP_PROGRAM, 0, 0, 0};

/// The texture unit the map-writing passes and the query pass bind the maps
/// on: units 0 to kMapUnits - 1, sampler "s<u>" on unit u.
const int kMapUnits = 8;

/// Set-up of every pass that writes into float maps (the encode pass and
/// its derived sub-passes): no blending, no alpha, stencil, scissor or depth
/// test, no logic op, no rasteriser discard, full colour mask, no colour
/// clamping; both faces filled, no culling, counter-clockwise front faces,
/// no polygon offset, no smoothing, point size 1, no point sprites or
/// program point size; every user clip plane off, no depth clamp, the
/// default clip control and depth range (0, 1); no texture generation on
/// unit 0 and its texture matrix the identity (a sub-pass quad's texture
/// coordinates reach its program unchanged). Changes the matrix mode to
/// GL_MODELVIEW and the active unit to 0.
void SetUpMapWrite();

/// Set-up of the draws into the output targets (the clear and the query
/// pass): no blending, no alpha, stencil or scissor test, no logic op, no
/// rasteriser discard, full colour and depth mask, depth test GL_LEQUAL
/// (GL_GEQUAL when bReversedDepth: the nearest surface has the greatest
/// depth) over the depth range (0, 1), the default clip control, no colour
/// clamping. Face culling, polygon mode, polygon offset and user clip planes
/// stay the caller's: the query sees what the window shows.
void SetUpTargetWrite(bool bReversedDepth);

/// Fixed-function state a draw with no program must not inherit from the
/// caller: no lighting, fog, colour sum, and no texturing on units 0 to 7
/// (a custom callback may enable what it wants itself). Leaves unit 0
/// active.
void SetUpFixedFunctionDraw();

/// Binds sampler object 0 on iCount units from iFirst, so that the units'
/// textures are sampled with their own parameters. Does nothing where
/// sampler objects do not exist.
void UseTextureSamplers(int iFirst, int iCount);

/// Pixel pack and unpack state of the library's own transfers: no pack or
/// unpack buffer, alignment 4, no row length, image height or skips, no
/// byte swapping or LSB-first bit order.
void SetUpPixelStore();

/// Selects GL_PROJECTION, loads gluOrtho2D(0, w, 0, h), then GL_MODELVIEW
/// with the identity: one unit per pixel of a w x h viewport.
void LoadPixelOrtho(int w, int h);

/// True when the clip control is the default (origin GL_LOWER_LEFT, depth
/// mode GL_NEGATIVE_ONE_TO_ONE), or the context has no clip control.
bool IsDefaultClipControl();

/// True when one of the caller's user clip planes (GL_CLIP_PLANE0 ..) is
/// enabled.
bool AnyClipPlaneEnabled();
} // namespace sqgl

#endif
