// Fast deformation sub-pass: deformed positions stored from the vertex stage
// (GL_ARB_shader_image_load_store) with nothing rasterised, then copied.
#include "EncodeStore.h"

#include "IntObj.h"

namespace sqpass
{
// Deforms vertices on the GPU by storing positions into a texture, then drawing that texture into
// the position map. UsesPositionStore tells whether this path can run. DrawIntoPositionStore has
// to come before CopyStoreToPositionMap, because its barrier lets the copy's fetches see the
// stores. CopyMapTexels stands apart and moves texels between two maps through the bound
// framebuffer.
bool g_bEncodeByPoints = false;

bool UsesPositionStore(const CIntObj& Obj)
{
    return Obj.m_hPreDeformStore != 0 && Obj.m_hPositionCopy != 0 && Obj.m_uPositionStore != 0 &&
           !g_bEncodeByPoints;
}

void DrawIntoPositionStore(CIntObj& Obj)
{
    // Listed in the argument order of glBindImageTexture, so iSaved[0] to iSaved[5] go straight
    // back into the restoring call.
    const GLenum eQueries[6] = {GL_IMAGE_BINDING_NAME,  GL_IMAGE_BINDING_LEVEL,  GL_IMAGE_BINDING_LAYERED,
                                GL_IMAGE_BINDING_LAYER, GL_IMAGE_BINDING_ACCESS, GL_IMAGE_BINDING_FORMAT};
    GLint iSaved[6] = {0, 0, 0, 0, GL_READ_ONLY, GL_R8};
    for (int i = 0; i < 6; ++i)
        glGetIntegeri_v(eQueries[i], 0, &iSaved[i]);

    glUseProgramObjectARB(Obj.m_hPreDeformStore);
    glUniform1iARB(Obj.m_iPreDeformStoreVtMapSize, Obj.m_iVtMapSize);
    glUniform1iARB(Obj.m_iPreDeformStoreImage, 0);
    glBindImageTexture(0, Obj.m_uPositionStore, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    // Vertex shaders still run under discard, so the image stores happen without any fragments.
    glEnable(GL_RASTERIZER_DISCARD);
    if (Obj.m_pfnEncode != nullptr)
        Obj.m_pfnEncode(&Obj, Obj.m_iUserWord);
    // Left enabled, discard would also drop the copy's quad.
    glDisable(GL_RASTERIZER_DISCARD);
    glBindImageTexture(0, static_cast<GLuint>(iSaved[0]), iSaved[1], static_cast<GLboolean>(iSaved[2] != 0),
                       iSaved[3], static_cast<GLenum>(iSaved[4]), static_cast<GLenum>(iSaved[5]));
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT); // the copy fetches the stores
}

void CopyStoreToPositionMap(CIntObj& Obj)
{
    const int S = Obj.m_iVtMapSize;
    GLint iActive = GL_TEXTURE0, iBound = 0;
    // The 2D binding belongs to the active unit, so the unit is saved before switching and
    // restored last.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &iBound);
    glBindTexture(GL_TEXTURE_2D, Obj.m_uPositionStore);
    glUseProgramObjectARB(Obj.m_hPositionCopy);
    glUniform1iARB(Obj.m_iPositionCopyStore, 0);
    // In line or point mode the quad would miss its interior texels. The mode is not restored
    // here.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glRectf(0.0f, 0.0f, static_cast<float>(S), static_cast<float>(S));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(iBound));
    glActiveTexture(static_cast<GLenum>(iActive));
}

void CopyMapTexels(GLuint uFrom, GLuint uTo, int S)
{
    // glCopyTexSubImage2D applies pixel transfer, so a leftover red scale of 0.5 would halve every
    // x.
    const GLenum eScales[4] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
    const GLenum eBiases[4] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
    for (int i = 0; i < 4; ++i)
    {
        glPixelTransferf(eScales[i], 1.0f);
        glPixelTransferf(eBiases[i], 0.0f);
    }
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, uFrom, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    GLint iBound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &iBound);
    glBindTexture(GL_TEXTURE_2D, uTo);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, S, S);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(iBound));
}
} // namespace sqpass
