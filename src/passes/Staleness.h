// When an object's stored positions and derived maps lag behind what they
// depend on, and which query path an object takes. Internal header.
#ifndef SURFQUERY_STALENESS_H
#define SURFQUERY_STALENESS_H

class CIntManager;
class CIntObj;

namespace sqpass
{
/// Marks Obj's position map and derived maps stale (CIntObj::m_bDeformStale):
/// something they depend on changed. The one place that sets the flag; every
/// library call that changes a dependency calls it.
void MarkStale(CIntObj& Obj);
/// MarkStale on every object of the manager (outputs, bindings, geometry
/// programs).
void MarkAllStale(CIntManager& Man);
/// For a change of the modelview the passes give Obj's deformation: marks Obj
/// stale when its pre-deformation reads a built-in modelview matrix
/// (gl_ModelView..., gl_NormalMatrix).
void MarkModelViewChanged(CIntObj& Obj);
/// Runs Obj's encode pass when Obj is stale: what a reader of the stored
/// positions calls first.
void BringUpToDate(CIntObj& Obj);
/// True when the next query draws Obj through its single-pass group
/// programs and skips its encode pass: single-pass deformation on, the
/// pre-deformation enabled with its program built, no derived output and
/// no custom callback drawing into OUT_CUSTOM, and a single-pass program in
/// every group of the current plan.
bool UsesSinglePass(const CIntObj& Obj);
/// True when the current output choice lets the single-pass programs be
/// built and used: no derived output chosen.
bool SinglePassOutputs(const CIntManager& Man);
} // namespace sqpass

#endif
