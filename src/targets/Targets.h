// Output targets made apart and checked before they replace the manager's.
// Internal header.
#ifndef SURFQUERY_TARGETS_H
#define SURFQUERY_TARGETS_H

class CIntManager;
namespace sqlayout
{
struct LAYOUTPLAN;
}

namespace sqtargets
{
/// Side of the tiles a binning software rasteriser shades, each on one
/// thread.
constexpr int kTileSide = 64;

/// Where a region side of iSide pixels starts in the textures the query
/// draws into: 0 (the output textures themselves) for a side of 1 or of
/// more than kTileSide, or on a driver without image copies (OpenGL 4.3 or
/// GL_ARB_copy_image); else kTileSide - iSide / 2, so that the region
/// straddles a tile edge and its pixels are shaded by two threads along
/// that side instead of one.
int DrawOffset(int iSide);

/// Copies the region from the draw textures into the output textures when
/// they are apart (man.m_iDrawX or m_iDrawY not 0); nothing otherwise.
void CopyDrawnRegion(const CIntManager& man);

/// Makes plan.iNumTargets RGBA32F textures of iWidth x iHeight (the output
/// textures) and, where DrawOffset is not 0 along a side, as many draw
/// textures of (m_iDrawX + iWidth) x (m_iDrawY + iHeight), a framebuffer and
/// a depth renderbuffer of the draw textures' size, and checks that the
/// framebuffer is complete as the passes use it: each group of the plan at
/// colour attachments 0 .. n-1 (n within the driver's colour attachments and
/// draw buffers), and OUT_CUSTOM's own target at attachment 0. Reads
/// GL_MAX_COLOR_ATTACHMENTS_EXT into man.m_iMaxColorAttachments. Only when
/// every check passes does it replace the manager's framebuffer, depth buffer
/// and targets (the old ones deleted, m_iNumTargets set, the readback buffers
/// re-made for the region stored now, m_uDrawTargets, m_iDrawX and m_iDrawY
/// set). Returns false, with the new names deleted and the manager's targets
/// unchanged, when a check fails. Keeps the caller's texture, renderbuffer
/// and framebuffer bindings.
bool ReplaceTargets(CIntManager& man, const sqlayout::LAYOUTPLAN& plan, int iWidth, int iHeight);
} // namespace sqtargets

#endif
