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
    // Stays 0 without the extension, so the function returns false and never queries a limit the
    // context may not know.
    GLint iVertexImages = 0;
    if (GLEW_ARB_shader_image_load_store)
        glGetIntegerv(GL_MAX_VERTEX_IMAGE_UNIFORMS, &iVertexImages);
    return iVertexImages >= 1;
}

bool UsesPositionStore(const CIntObj& Obj)
{
    // The position map must exist as well, since it is the texture the stores go into.
    return Obj.m_hPreDeformStore != 0 && Obj.m_uPositionMap != 0 && Obj.m_pManager->m_bVertexStores;
}

void DrawIntoPositionStore(CIntObj& Obj)
{
    const GLenum eQueries[6] = {GL_IMAGE_BINDING_NAME,  GL_IMAGE_BINDING_LEVEL,  GL_IMAGE_BINDING_LAYERED,
                                GL_IMAGE_BINDING_LAYER, GL_IMAGE_BINDING_ACCESS, GL_IMAGE_BINDING_FORMAT};
    // GL_READ_ONLY and GL_R8 are an image unit's initial access and format, so entries a query
    // leaves unwritten still make a valid bind at the end.
    GLint iSaved[6] = {0, 0, 0, 0, GL_READ_ONLY, GL_R8};
    for (int i = 0; i < 6; ++i)
        glGetIntegeri_v(eQueries[i], 0, &iSaved[i]);

    // Must come before the uniform calls: glUniform1iARB writes to the program that is current.
    glUseProgramObjectARB(Obj.m_hPreDeformStore);
    glUniform1iARB(Obj.m_iPreDeformStoreVtMapSize, Obj.m_iVtMapSize);
    glUniform1iARB(Obj.m_iPreDeformStoreImage, 0);
    sqdeform::ApplyParameters(Obj, Obj.m_hPreDeformStore);
    glBindImageTexture(0, Obj.m_uPositionMap, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    // Discard drops primitives after the vertex stage, so the shader still runs and stores while
    // no fragment reaches the framebuffer.
    glEnable(GL_RASTERIZER_DISCARD);
    if (Obj.m_pfnEncode != nullptr)
        Obj.m_pfnEncode(&Obj, Obj.m_iUserWord);
    glDisable(GL_RASTERIZER_DISCARD);
    // The indices follow the order of eQueries: name, level, layered, layer, access, format.
    glBindImageTexture(0, static_cast<GLuint>(iSaved[0]), iSaved[1], static_cast<GLboolean>(iSaved[2] != 0), iSaved[3],
                       static_cast<GLenum>(iSaved[4]), static_cast<GLenum>(iSaved[5]));
    // The map is the application's too: whatever reads it next sees the
    // stores.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}
} // namespace sqpass
