// Fast deformation sub-pass: deformed positions stored into the position map
// from the vertex stage (GL_ARB_shader_image_load_store), nothing rasterised.
#include "passes/EncodeStore.h"

#include "programs/DeformParameters.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

namespace sqpass
{
bool DriverStoresFromVertexStage()
{
    GLint iVertexImages = 0;
    if (GLEW_ARB_shader_image_load_store)
        glGetIntegerv(GL_MAX_VERTEX_IMAGE_UNIFORMS, &iVertexImages);
    return iVertexImages >= 1;
}

bool UsesPositionStore(const CIntObj& Obj)
{
    return Obj.m_hPreDeformStore != 0 && Obj.m_uPositionMap != 0 && Obj.m_pManager->m_bVertexStores;
}

void DrawIntoPositionStore(CIntObj& Obj)
{
    glUseProgramObjectARB(Obj.m_hPreDeformStore);
    glUniform1iARB(Obj.m_iPreDeformStoreVtMapSize, Obj.m_iVtMapSize);
    glUniform1iARB(Obj.m_iPreDeformStoreImage, 0);
    sqdeform::ApplyParameters(Obj, Obj.m_hPreDeformStore);
    glBindImageTexture(0, Obj.m_uPositionMap, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    glEnable(GL_RASTERIZER_DISCARD);
    if (Obj.m_pfnEncode != nullptr)
        Obj.m_pfnEncode(&Obj, Obj.m_iUserWord);
    glDisable(GL_RASTERIZER_DISCARD);
    // The map is the application's too: whatever reads it next sees the
    // stores.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}
} // namespace sqpass
