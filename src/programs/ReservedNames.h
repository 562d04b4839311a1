// The names of the library's own GLSL programs that a deformation text may
// not use. Internal header.
#ifndef SURFQUERY_RESERVEDNAMES_H
#define SURFQUERY_RESERVEDNAMES_H

namespace sqdeform
{
/// True when szName is one of the library's own names in the programs that
/// hold a deformation text or read its parameters: the attribute-map
/// samplers s0 to s9, the map-size uniforms g_iVtMapSize, g_iFaceMapSize,
/// g_iAdjFaceMapSize, g_iAdjVtMapSize, the image g_imgPositions, the
/// uniforms of the deformed-vertex text g_sDeformedPositions,
/// g_sDeformedNormals, g_iDeformedMapSize, the functions fVertexTexel,
/// fClip, fDepthCarrier and I1DTo2D, and the names of OUT_HIT's search
/// (g_fHitVertex, g_vHitCode0, g_vHitCode1, g_sHitFaceCorners,
/// g_sHitFaceEntries, g_sHitFaceRecords, fHitMix, fHitPart, fHitCode,
/// fHitFit, fHitFace).
bool IsReservedName(const char* szName);

/// The first reserved name that szText uses as an identifier, outside
/// comments (preprocessor lines count), or null when it uses none.
const char* FindReservedName(const char* szText);
} // namespace sqdeform

#endif
