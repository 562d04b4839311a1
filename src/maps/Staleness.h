// When an object's stored positions and derived maps lag behind what they
// depend on: the one flag every library call that changes a dependency
// sets. Internal header.
#ifndef SURFQUERY_STALENESS_H
#define SURFQUERY_STALENESS_H

class CIntManager;
class CIntObj;

namespace sqmaps
{
/// Marks Obj's position map and derived maps stale (CIntObj::m_bDeformStale):
/// something they depend on changed. The one place that sets the flag; every
/// library call that changes a dependency calls it.
void MarkStale(CIntObj& Obj);
/// MarkStale on every object of the manager (outputs, bindings, geometry
/// programs).
void MarkAllStale(CIntManager& Man);
/// True when Obj's pre-deformation text reads a built-in modelview matrix
/// (gl_ModelView..., gl_NormalMatrix).
bool ReadsModelView(const CIntObj& Obj);
/// For a change of the modelview the passes give Obj's deformation: marks Obj
/// stale when ReadsModelView.
void MarkModelViewChanged(CIntObj& Obj);
/// True when the current output choice lets the single-pass programs be
/// built and used: no derived output chosen.
bool SinglePassOutputs(const CIntManager& Man);
} // namespace sqmaps

#endif
