// Output render targets of the manager and their readback.
#include "gl/GLState.h"
#include "surfquery/IntManager.h"

namespace
{
// Target creation binds the framebuffer, the renderbuffer, each texture on
// unit 0 and each result buffer as the pack buffer, with no unpack buffer.
const sqgl::BACKUP kCreateBackup = {sqgl::KEEP_FRAMEBUFFER | sqgl::KEEP_PIXEL_STORE, 0, 0, 1};
// A readback binds each target on unit 0 and sets its own pixel-pack state.
const sqgl::BACKUP kReadBackup = {sqgl::KEEP_PIXEL_STORE, 0, 0, 1};
} // namespace

int CIntManager::CreateTargets()
{
    if (!m_bReady)
        return -1;
    const int iWidth = m_iX1 - m_iX0 + 1;
    const int iHeight = m_iY1 - m_iY0 + 1;
    sqgl::CStateBlock backup(kCreateBackup);
    sqgl::SetUpPixelStore(); // no unpack buffer: the targets are made with no data
    glActiveTexture(GL_TEXTURE0);

    GLint iMax = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &iMax);
    m_iMaxColorAttachments = iMax > 16 ? 16 : iMax;

    glGenFramebuffersEXT(1, &m_uFramebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_uFramebuffer);
    if (m_iNumTargets > 0)
        glGenTextures(m_iNumTargets, m_uTargets);
    for (int i = 0; i < m_iNumTargets; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, m_uTargets[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, iWidth, iHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
    }

    // Depth of the region's size, so that the nearest surface wins a pixel.
    glGenRenderbuffersEXT(1, &m_uDepthBuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_uDepthBuffer);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, iWidth, iHeight);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_uDepthBuffer);
    CreateResultBuffers();
    return 0;
}

int CIntManager::DeleteTargets()
{
    if (!m_bReady)
        return -1;
    // Names are reset once deleted, so that a second call never deletes a
    // name the GL has since handed to someone else.
    for (int i = 0; i < m_iNumTargets; ++i)
    {
        if (m_uTargets[i] != 0)
            glDeleteTextures(1, &m_uTargets[i]);
        m_uTargets[i] = 0;
    }
    DeleteResultBuffers();
    if (m_uDepthBuffer != 0)
        glDeleteRenderbuffersEXT(1, &m_uDepthBuffer);
    if (m_uFramebuffer != 0)
        glDeleteFramebuffersEXT(1, &m_uFramebuffer);
    m_uDepthBuffer = 0;
    m_uFramebuffer = 0;
    return 0;
}

int CIntManager::GetResults(float** ppBuffers)
{
    if (!m_bReady)
        return -2;
    if (m_iNumTargets == 0)
        return 0;
    if (ppBuffers == nullptr)
        return -1;
    for (int i = 0; i < m_iNumTargets; ++i)
        if (ppBuffers[i] == nullptr)
            return -1;

    // Tightly packed client memory whatever the caller's pack state, and no
    // pack buffer object that would turn the pointers into offsets.
    sqgl::CStateBlock backup(kReadBackup);
    sqgl::SetUpPixelStore();
    glActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < m_iNumTargets; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, m_uTargets[i]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, ppBuffers[i]);
    }
    return 0;
}
