// Non-blocking readback: the targets are copied into pixel buffer objects
// behind a fence, and collected once the fence has signalled.
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "surfquery/IntManager.h"

#include <cstring>

namespace
{
// The pack buffer binding and pack state (and, for the request, unit 0).
const sqgl::BACKUP kPackBackup = {sqgl::KEEP_PIXEL_STORE, 0, 0, 0};
const sqgl::BACKUP kRequestBackup = {sqgl::KEEP_PIXEL_STORE, 0, 0, 1};
} // namespace

// Generates one pack buffer per target without looking at the old names, so those must already be
// deleted, as ReplaceTargets does by calling DeleteTargets first.
void CIntManager::CreateResultBuffers()
{
    // Four floats per pixel: a 64 x 32 region needs 64 * 32 * 16 = 32768 bytes per target. The
    // cast comes first so that the whole product is computed in the wide type.
    const GLsizeiptrARB iBytes =
        static_cast<GLsizeiptrARB>(m_iX1 - m_iX0 + 1) * (m_iY1 - m_iY0 + 1) * 4 * sizeof(float);
    sqgl::CStateBlock backup(kPackBackup);
    for (int i = 0; i < m_iNumTargets; ++i)
    {
        glGenBuffersARB(1, &m_uResultBuffers[i]);
        glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, m_uResultBuffers[i]);
        glBufferDataARB(GL_PIXEL_PACK_BUFFER_ARB, iBytes, nullptr, GL_STREAM_READ_ARB);
    }
}

void CIntManager::DeleteResultBuffers()
{
    for (GLuint& u : m_uResultBuffers)
    {
        if (u != 0)
            glDeleteBuffersARB(1, &u);
        u = 0;
    }
    // A pending request ends with its buffers; without a fence TryGetResults reports that none is
    // pending.
    if (m_pResultFence != nullptr)
        glDeleteSync(m_pResultFence);
    m_pResultFence = nullptr;
}

int CIntManager::RequestResults()
{
    if (!m_bReady)
        return FailNotReady(-2, "RequestResults");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("RequestResults");
    // A new request replaces an uncollected one, whose buffers are about to be overwritten.
    if (m_pResultFence != nullptr)
        glDeleteSync(m_pResultFence);
    m_pResultFence = nullptr;
    {
        sqgl::CStateBlock backup(kRequestBackup);
        sqgl::SetUpPixelStore();
        glActiveTexture(GL_TEXTURE0);
        for (int i = 0; i < m_iNumTargets; ++i)
        {
            glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, m_uResultBuffers[i]);
            glBindTexture(GL_TEXTURE_2D, m_uTargets[i]);
            // With a pack buffer bound the null pointer is offset 0 into that buffer, so the copy
            // is queued instead of waiting for the pixels.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, nullptr);
        }
    }
    m_pResultFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush(); // so that the fence signals without a later command
    return 0;
}

// Returns 1 once the results are copied out, 0 while the copy is still running and a negative code
// on failure. After a 0 the fence is kept, so the caller can simply ask again.
int CIntManager::TryGetResults(float** ppBuffers)
{
    if (!m_bReady)
        return FailNotReady(-2, "TryGetResults");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("TryGetResults");
    if (m_pResultFence == nullptr)
        return Fail(-1, "TryGetResults", "no request is pending (none was made, or it was collected or dropped)",
                    "call RequestResults first, and again after the region's size or the outputs change");
    // One null entry nulls the whole list, which ends the loop and leads to the single failure
    // below.
    for (int i = 0; ppBuffers != nullptr && i < m_iNumTargets; ++i)
        if (ppBuffers[i] == nullptr)
            ppBuffers = nullptr;
    if (ppBuffers == nullptr)
        return Fail(-1, "TryGetResults", "the buffer list or one of its first m_iNumTargets entries is null",
                    "pass one buffer of width * height * 4 floats per output target");
    // The timeout of 0 makes this a poll that never blocks.
    const GLenum eState = glClientWaitSync(m_pResultFence, 0, 0);
    if (eState == GL_TIMEOUT_EXPIRED)
        return 0;
    if (eState == GL_WAIT_FAILED)
        return Fail(-1, "TryGetResults", "the driver could not wait for the copy", nullptr);
    const size_t iBytes = static_cast<size_t>(m_iX1 - m_iX0 + 1) * (m_iY1 - m_iY0 + 1) * 4 * sizeof(float);
    bool bMapped = true;
    sqgl::CStateBlock backup(kPackBackup);
    for (int i = 0; i < m_iNumTargets && bMapped; ++i)
    {
        glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, m_uResultBuffers[i]);
        const void* pData = glMapBufferARB(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB);
        bMapped = pData != nullptr;
        if (bMapped)
        {
            std::memcpy(ppBuffers[i], pData, iBytes);
            glUnmapBufferARB(GL_PIXEL_PACK_BUFFER_ARB);
        }
    }
    // The request is used up even when a mapping failed, and buffers copied before that failure
    // stay filled.
    glDeleteSync(m_pResultFence);
    m_pResultFence = nullptr;
    return bMapped ? 1 : Fail(-1, "TryGetResults", "a readback buffer could not be mapped", "request again");
}
