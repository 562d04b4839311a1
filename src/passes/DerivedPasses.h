// The encode pass's state block and the derived-attribute sub-passes it runs
// inside it. Internal.
#ifndef SURFQUERY_DERIVEDPASSES_H
#define SURFQUERY_DERIVEDPASSES_H

#include "gl/GLState.h"

class CIntObj;

namespace sqpass
{
/// Everything the encode pass and its sub-passes change, so that the query
/// pass after it sees the caller's culling, polygon mode, clip planes and
/// tests: the attribute groups of the map-write set-up (depth range and clip
/// control included), the current texture coordinate the sub-pass quads
/// set, the framebuffer, program, view (the unit-0 texture matrix included),
/// image unit 0 of the fast path, the map units with their samplers, and the
/// pixel-unpack state of the positions' upload.
const sqgl::BACKUP kEncodeBackup = {
    sqgl::KEEP_FRAMEBUFFER | sqgl::KEEP_PROGRAM | sqgl::KEEP_VIEW | sqgl::KEEP_IMAGE_UNIT0 | sqgl::KEEP_PIXEL_STORE,
    GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_POINT_BIT | GL_LINE_BIT |
        GL_LIGHTING_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT,
    0, sqgl::kMapUnits};

/// Set-up of the encode pass and its sub-passes: sqgl::SetUpMapWrite and
/// sampler object 0 on the map units.
void SetUpEncode();

/// The sub-passes, inside a kEncodeBackup block after SetUpEncode. Each
/// draws one quad through its geometry program into the object's maps; it
/// writes nothing when the program or one of its output maps is missing.
/// The face passes write the face geometry maps, the vertex passes the
/// normal (and tangent) map, Tensor2 the tensor2 and curvature maps,
/// Tensor3 the tensor3 map.
void FaceTBN(CIntObj& Obj);
void VertexTBN(CIntObj& Obj);
void FaceNormal(CIntObj& Obj);
void VertexNormal(CIntObj& Obj);
void Tensor2(CIntObj& Obj);
void Tensor3(CIntObj& Obj);
} // namespace sqpass

#endif
