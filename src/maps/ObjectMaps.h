// Internal: the map size rule and the texture uploads shared by the
// attribute maps and the topology maps of an object.
#ifndef SURFQUERY_OBJECTMAPS_H
#define SURFQUERY_OBJECTMAPS_H

#include <GL/glew.h>

class CIntObj;

namespace sqmaps
{
/// Map size rule: the smallest power of two P >= 2 with P * P >= iCount.
/// Any count (negative counts give 2) is answered without overflow; INT_MAX
/// gives 65536.
int MapSide(long long iCount);

/// The largest side a map may have: GL_MAX_TEXTURE_SIZE (needs a context).
int MaxMapSide();

/// Where the elements of a map come from: iStride values per element, from
/// pFloats or converted from pInts (exact up to 2^24); element channels past
/// iStride hold 0. Both null: a map with no data.
struct MAPDATA
{
    const float* pFloats;
    const int* pInts;
    int iStride;
};

/// Generates a texture name into *puName and defines level 0 of it as an
/// iSide x iSide map (GL_TEXTURE_2D, nearest filtering, GL_CLAMP wrapping,
/// texture environment GL_REPLACE on the active unit). With data, element i
/// (0 <= i < iCount) is texel (i mod iSide, i / iSide) and every texel past
/// the elements holds 0; the upload ignores the caller's pixel-unpack state.
/// eFormat is the client format with iChannels channels (GL_ALPHA, GL_RGB,
/// GL_RGBA). Leaves the new texture bound. Returns false, with *puName 0 and
/// no texture left, when a staging buffer cannot be allocated.
bool DefineMap(GLuint* puName, GLenum eInternalFormat, GLenum eFormat, int iChannels, int iSide, int iCount,
               const MAPDATA& Data);

/// Deletes the texture *puName when it is not 0 and resets it to 0.
void DeleteMap(GLuint* puName);

/// Re-makes the maps of Obj that depend on the manager's chosen outputs (the
/// face geometry maps, the tangent, curvature and tensor maps), empty, for
/// the outputs recorded now; the position, texcoord and normal maps and the
/// framebuffer stay. Nothing is uploaded, so it cannot fail. An object with
/// no position map (its maps were never made) is left as it is.
void RemakeOutputMaps(CIntObj& Obj);

/// Saves, for its lifetime, the caller's GL_TEXTURE_2D binding of the active
/// unit, framebuffer binding, pixel-unpack buffer binding and pixel-unpack
/// store; sets the unpack state to the defaults (no buffer, alignment 4, no
/// row length or skips, no byte swapping) and restores everything on exit.
class CUploadState
{
public:
    CUploadState();
    ~CUploadState();
    CUploadState(const CUploadState&) = delete;
    CUploadState& operator=(const CUploadState&) = delete;

private:
    GLint m_iTexture = 0, m_iFramebuffer = 0, m_iUnpackBuffer = 0;
    GLint m_iStore[8] = {};
};
} // namespace sqmaps

#endif
