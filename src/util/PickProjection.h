// Pick projection arithmetic: the caller's projection narrowed to the query
// region by a window-space scale and translation, its near and far planes
// optionally replaced, and the sense of its depth. Pure: no GL call.
// Internal.
#ifndef SURFQUERY_PICKPROJECTION_H
#define SURFQUERY_PICKPROJECTION_H

namespace sqpick
{
/// Every matrix here is 4 x 4, column-major as OpenGL stores it: element
/// (row r, column c) at index 4 * c + r.

/// True when all 16 entries are finite and the determinant, computed in
/// double precision, is not zero.
bool IsInvertible(const float* pfMatrix);

/// The region in OpenGL's bottom-up window coordinates: the left and right
/// edges of its first and last column, the bottom and top edges of its last
/// and first row; and the viewport (x, y, width, height) it lies in.
struct WINDOWRECT
{
    double fLeft, fRight, fBottom, fTop;
    double fViewport[4];
};

/// The pick projection and the sense of its depth.
struct PICK
{
    double fMatrix[16];
    /// Window depth grows towards the viewer (a reversed-Z projection): the
    /// nearest surface has the greatest depth.
    bool bReversedDepth;
};

/// The pick projection of projection pfP for the region: pfP with its near
/// and far planes replaced by fNear and fFar where they apply (see
/// ReplacePlanes; 0 keeps the projection's own plane), followed by the
/// window-space scale and translation that maps the region's rectangle onto
/// the whole clip-space square. Rows 2 and 3 (depth and w) stay those of
/// the projection after the replacement, so every point lands on the target
/// texel of the window pixel that shows it, at the depth the window gives
/// it.
PICK BuildPick(const double* pfP, const WINDOWRECT& rect, double fNear, double fFar);

/// Replaces, in place, the near and/or far plane of projection pfP (row 2,
/// the depth row) by fNear / fFar, distances from the eye in front of it (0:
/// keep the projection's own plane; fFar may be +infinity for a perspective
/// projection). Applies to projections whose depth and w rows depend on the
/// eye-space z alone: perspective ones (w = c * z; the eye looks along the
/// side where w > 0) and affine ones (w constant; the eye looks down -z).
/// The new row keeps the projection's sense of depth (the near plane stays
/// at clip z = -w, or +w for a reversed one). Nothing changes, and false is
/// returned, for another projection, or when the planes that result are not
/// 0 < near < far (any near < far, both finite, for an affine projection).
bool ReplacePlanes(double* pfP, double fNear, double fFar);
} // namespace sqpick

#endif
