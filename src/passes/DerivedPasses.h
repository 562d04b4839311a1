// The encode pass's state block and the derived-attribute sub-passes it runs
// inside it. Internal.
#ifndef SURFQUERY_DERIVEDPASSES_H
#define SURFQUERY_DERIVEDPASSES_H

#include "gl/GLState.h"

class CIntObj;

namespace sqpass
{
/// Texture units the sub-passes sample: the map units 0 .. 7, the ring
/// and ring record maps on units 8 and 9 and the wide map on unit 10.
const int kDerivedUnits = 11;

/// Everything the encode pass and its sub-passes change, so that the query
/// pass after it sees the caller's culling, polygon mode, clip planes and
/// tests: the attribute groups of the map-write set-up (depth range and clip
/// control included), the current texture coordinate the sub-pass quads
/// set, the framebuffer, program, view (the unit-0 texture matrix included),
/// image unit 0 of the fast path, the map units with their samplers, and the
/// pixel-unpack state of the positions' upload; map units 0 .. iUnits - 1
/// with their samplers (kDerivedUnits when a sub-pass runs, else 1: the
/// positions' upload binds unit 0). uSkip: parts of the pass that do not
/// run this time (sqgl::KEEP_IMAGE_UNIT0 without the store path,
/// sqgl::KEEP_PIXEL_STORE without the upload), left out.
sqgl::BACKUP EncodeBackup(int iUnits, unsigned uSkip = 0);

/// Set-up of the encode pass and its sub-passes: sqgl::SetUpMapWrite and
/// sampler object 0 on map units 0 .. iUnits - 1.
void SetUpEncode(int iUnits);

/// The sub-passes, inside an EncodeBackup(kDerivedUnits) block after
/// SetUpEncode(kDerivedUnits). Each draws one quad over the rows holding
/// elements through its geometry program into the object's maps; it writes
/// nothing when the program or one of its own output maps is missing. The
/// face passes write the face geometry maps; the vertex passes the normal
/// (and tangent) map and, from the same fit, the tensor2, curvature and
/// (when the object has one) tensor3 maps where the driver draws into that
/// many maps at once; Tensor2 the tensor2 and curvature maps (and tensor3,
/// from the same fit); Tensor3 the tensor3 map alone. The vertex passes
/// return whether their fit filled the tensor maps as well.
void FaceTBN(CIntObj& Obj);
bool VertexTBN(CIntObj& Obj);
void FaceNormal(CIntObj& Obj);
bool VertexNormal(CIntObj& Obj);
void Tensor2(CIntObj& Obj);
void Tensor3(CIntObj& Obj);

/// The sub-passes the chosen outputs need, in order (see
/// CIntObj::DerivedPasses); nothing without the topology maps.
void Derived(CIntObj& Obj);
} // namespace sqpass

#endif
