// The fast deformation sub-pass of the encode pass: image stores from the
// vertex stage into the object's position store, then a copy into the
// position map, and the copy back of the point path. Internal header.
#ifndef SURFQUERY_ENCODESTORE_H
#define SURFQUERY_ENCODESTORE_H

#include <GL/glew.h>

class CIntObj;

namespace sqpass
{
/// When set, the encode pass draws points even where the fast path exists
/// (kept for testing the fallback; false unless a test sets it).
extern bool g_bEncodeByPoints;

/// True when the encode pass of Obj takes the fast path: both the store
/// program and the store map exist and the switch above is clear.
bool UsesPositionStore(const CIntObj& Obj);

/// Draws Obj's encode callback once under GL_RASTERIZER_DISCARD through the
/// store program, with the store bound to image unit 0 (the caller's unit-0
/// binding is put back), and issues the barrier that makes the stores
/// visible to texture fetches (the copy's). The caller has
/// set the viewport, matrices and map-write state; leaves the store program
/// current.
void DrawIntoPositionStore(CIntObj& Obj);

/// Draws one S x S quad (under the caller's pixel ortho and S x S viewport,
/// Obj's framebuffer bound with the position map as its one draw buffer)
/// through the copy program: every texel of the store into the position
/// map. The 2D binding of unit 0 and the active unit are kept; leaves the
/// copy program current.
void CopyStoreToPositionMap(CIntObj& Obj);

/// Copies the S x S texels of level 0 of uFrom into level 0 of uTo through
/// the framebuffer bound now (uFrom on its colour attachment 0 and read
/// buffer, left attached) with identity colour pixel
/// transfer (the caller has pushed GL_PIXEL_MODE_BIT). The 2D binding of the
/// active unit is kept.
void CopyMapTexels(GLuint uFrom, GLuint uTo, int S);
} // namespace sqpass

#endif
