// The fast deformation sub-pass of the encode pass: image stores from the
// vertex stage into the object's position map. Internal header.
#ifndef SURFQUERY_ENCODESTORE_H
#define SURFQUERY_ENCODESTORE_H

#include <GL/glew.h>

class CIntObj;

namespace sqpass
{
/// True when the current context can store images from the vertex stage
/// (GL_ARB_shader_image_load_store with at least one vertex-stage image
/// uniform): the capability CIntManager::m_bVertexStores starts from.
bool DriverStoresFromVertexStage();

/// True when the encode pass of Obj takes the fast path: the store program
/// exists and the manager's m_bVertexStores is set.
bool UsesPositionStore(const CIntObj& Obj);

/// Draws Obj's encode callback once under GL_RASTERIZER_DISCARD through the
/// store program, with the position map bound to image unit 0 (the caller's
/// unit-0 binding is put back), and issues the barrier that makes the
/// stores visible to every later access of the map: texture fetches,
/// framebuffer writes, texture reads and updates. The caller has set the
/// map-write state and bound a complete framebuffer; leaves the store
/// program current.
void DrawIntoPositionStore(CIntObj& Obj);
} // namespace sqpass

#endif
