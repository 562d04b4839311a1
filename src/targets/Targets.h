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
/// Makes plan.iNumTargets RGBA32F textures of iWidth x iHeight, a framebuffer
/// and a depth renderbuffer of that size, and checks that the framebuffer is
/// complete as the passes use it: each group of the plan at colour
/// attachments 0 .. n-1 (n within the driver's colour attachments and draw
/// buffers), and OUT_CUSTOM's own target at attachment 0. Reads
/// GL_MAX_COLOR_ATTACHMENTS_EXT into man.m_iMaxColorAttachments. Only when
/// every check passes does it replace the manager's framebuffer, depth
/// buffer and targets (the old ones deleted, m_iNumTargets set, the readback
/// buffers re-made for the region stored now). Returns false, with the new
/// names deleted and the manager's targets unchanged, when a check fails.
/// Keeps the caller's texture, renderbuffer and framebuffer bindings.
bool ReplaceTargets(CIntManager& man, const sqlayout::LAYOUTPLAN& plan, int iWidth, int iHeight);
} // namespace sqtargets

#endif
