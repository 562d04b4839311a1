// Output render targets of the manager and their readback.
#include "targets/Targets.h"
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "layout/LayoutPlan.h"
#include "surfquery/IntManager.h"

#include <cstdio>
#include <new>

namespace
{
// Target creation binds the framebuffer, the renderbuffer, each texture on
// unit 0 and each result buffer as the pack buffer, with no unpack buffer.
const sqgl::BACKUP kCreateBackup = {sqgl::KEEP_FRAMEBUFFER | sqgl::KEEP_PIXEL_STORE, 0, 0, 1};
// A readback binds each target on unit 0 and sets its own pixel-pack state.
const sqgl::BACKUP kReadBackup = {sqgl::KEEP_PIXEL_STORE, 0, 0, 1};

// One set of output targets while it is made and checked: the output
// textures, the textures the query draws into (the same names, or larger
// ones in which the region starts at iDrawX, iDrawY) and their framebuffer.
struct TARGETSET
{
    GLuint uFramebuffer = 0;
    GLuint uDepthBuffer = 0;
    GLuint uTargets[sqlayout::kMaxTargets] = {};
    GLuint uDraw[sqlayout::kMaxTargets] = {};
    int iNumTargets = 0;
    int iDrawX = 0, iDrawY = 0;
};

// Deletes the draw textures that are not output textures too, and resets
// every draw name.
void DeleteDrawTextures(GLuint* pDraw, const GLuint* pTargets, int iNumTargets)
{
    for (int i = 0; i < iNumTargets; ++i)
        if (pDraw[i] != 0 && pDraw[i] != pTargets[i])
            glDeleteTextures(1, &pDraw[i]);
    for (int i = 0; i < sqlayout::kMaxTargets; ++i)
        pDraw[i] = 0;
}

void DeleteTargetSet(TARGETSET& T)
{
    DeleteDrawTextures(T.uDraw, T.uTargets, T.iNumTargets);
    for (int i = 0; i < T.iNumTargets; ++i)
        if (T.uTargets[i] != 0)
            glDeleteTextures(1, &T.uTargets[i]);
    if (T.uDepthBuffer != 0)
        glDeleteRenderbuffersEXT(1, &T.uDepthBuffer);
    if (T.uFramebuffer != 0)
        glDeleteFramebuffersEXT(1, &T.uFramebuffer);
    T = TARGETSET();
}

// Attaches the draw textures of targets iFirst .. iFirst + n - 1 at colour
// attachments 0 .. n - 1 of the bound framebuffer, selects them and asks
// whether the framebuffer is complete; detaches them again.
bool AttachmentsComplete(const TARGETSET& T, int iFirst, int n, int iMax, const GLenum* pDrawBuffers)
{
    if (n < 1 || n > iMax || iFirst < 0 || iFirst + n > T.iNumTargets)
        return false;
    for (int k = 0; k < n; ++k)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + k, GL_TEXTURE_2D, T.uDraw[iFirst + k],
                                  0);
    glDrawBuffers(n, pDrawBuffers);
    const bool bComplete = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    for (int k = 0; k < n; ++k)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + k, GL_TEXTURE_2D, 0, 0);
    return bComplete;
}

// n RGBA32F textures of iWidth x iHeight into pNames, sampled without
// filtering; leaves the last bound on the active unit.
void MakeTextures(GLuint* pNames, int n, int iWidth, int iHeight)
{
    if (n > 0)
        glGenTextures(n, pNames);
    for (int i = 0; i < n; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, pNames[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, iWidth, iHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
    }
}

bool MakeTargetSet(const sqlayout::LAYOUTPLAN& plan, int iWidth, int iHeight, int iMax, const GLenum* pDrawBuffers,
                   TARGETSET& T)
{
    T.iNumTargets = plan.iNumTargets;
    glGenFramebuffersEXT(1, &T.uFramebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, T.uFramebuffer);
    MakeTextures(T.uTargets, T.iNumTargets, iWidth, iHeight);
    T.iDrawX = sqtargets::DrawOffset(iWidth);
    T.iDrawY = sqtargets::DrawOffset(iHeight);
    const bool bApart = T.iDrawX + T.iDrawY > 0;
    if (bApart)
        MakeTextures(T.uDraw, T.iNumTargets, T.iDrawX + iWidth, T.iDrawY + iHeight);
    for (int i = 0; i < T.iNumTargets && !bApart; ++i)
        T.uDraw[i] = T.uTargets[i];

    // Depth of the draw textures' size, so that the nearest surface wins a
    // pixel.
    glGenRenderbuffersEXT(1, &T.uDepthBuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, T.uDepthBuffer);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, T.iDrawX + iWidth, T.iDrawY + iHeight);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, T.uDepthBuffer);

    // With no target yet there is nothing to draw into, hence nothing to
    // check.
    if (T.iNumTargets == 0)
        return true;
    for (int g = 0; g < plan.iNumGroups; ++g)
        if (!AttachmentsComplete(T, sqlayout::GroupFirstTarget(plan, g), plan.Groups[g].iNumTargets, iMax,
                                 pDrawBuffers))
            return false;
    return !(plan.bOutputs[OUT_CUSTOM] && plan.bAnyOutput) ||
           AttachmentsComplete(T, plan.iNumTargets - 1, 1, iMax, pDrawBuffers);
}
} // namespace

bool sqtargets::ReplaceTargets(CIntManager& man, const sqlayout::LAYOUTPLAN& plan, int iWidth, int iHeight)
{
    sqgl::CStateBlock backup(kCreateBackup);
    sqgl::SetUpPixelStore(); // no unpack buffer: the targets are made with no data
    glActiveTexture(GL_TEXTURE0);
    GLint iAttachments = 0, iDrawBuffers = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &iAttachments);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &iDrawBuffers);
    man.m_iMaxColorAttachments = iAttachments > sqlayout::kMaxTargets ? sqlayout::kMaxTargets : iAttachments;
    const int iMax = iDrawBuffers < man.m_iMaxColorAttachments ? iDrawBuffers : man.m_iMaxColorAttachments;

    TARGETSET T;
    if (plan.iNumTargets < 0 || plan.iNumTargets > sqlayout::kMaxTargets || iWidth < 1 || iHeight < 1 ||
        !MakeTargetSet(plan, iWidth, iHeight, iMax, man.m_eDrawBuffers, T))
    {
        DeleteTargetSet(T);
        return false;
    }
    man.DeleteTargets();
    man.m_uFramebuffer = T.uFramebuffer;
    man.m_uDepthBuffer = T.uDepthBuffer;
    for (int i = 0; i < sqlayout::kMaxTargets; ++i)
    {
        man.m_uTargets[i] = T.uTargets[i];
        man.m_uDrawTargets[i] = T.uDraw[i];
    }
    man.m_iDrawX = T.iDrawX;
    man.m_iDrawY = T.iDrawY;
    man.m_iNumTargets = T.iNumTargets;
    man.CreateResultBuffers();
    return true;
}

int sqtargets::DrawOffset(int iSide)
{
    if (iSide < 2 || iSide > kTileSide || !(GLEW_VERSION_4_3 || GLEW_ARB_copy_image))
        return 0;
    return kTileSide - iSide / 2;
}

void sqtargets::CopyDrawnRegion(const CIntManager& man)
{
    if (man.m_iDrawX + man.m_iDrawY == 0)
        return;
    const int w = man.m_iX1 - man.m_iX0 + 1, h = man.m_iY1 - man.m_iY0 + 1;
    for (int i = 0; i < man.m_iNumTargets; ++i)
        glCopyImageSubData(man.m_uDrawTargets[i], GL_TEXTURE_2D, 0, man.m_iDrawX, man.m_iDrawY, 0, man.m_uTargets[i],
                           GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
}

int CIntManager::CreateTargets()
{
    if (!m_bReady)
        return FailNotReady(-1, "CreateTargets");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("CreateTargets");
    if (!sqtargets::ReplaceTargets(*this, sqlayout::CurrentPlan(*this), m_iX1 - m_iX0 + 1, m_iY1 - m_iY0 + 1))
        return Fail(-2, "CreateTargets", "the output framebuffer is not complete with targets of the region's size",
                    "use a smaller region or fewer output kinds");
    return 0;
}

int CIntManager::DeleteTargets()
{
    if (!m_bReady)
        return FailNotReady(-1, "DeleteTargets");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("DeleteTargets");
    // Names are reset once deleted, so that a second call never deletes a
    // name the GL has since handed to someone else.
    DeleteDrawTextures(m_uDrawTargets, m_uTargets, m_iNumTargets);
    m_iDrawX = m_iDrawY = 0;
    for (int i = 0; i < m_iNumTargets; ++i)
    {
        if (m_uTargets[i] != 0)
            glDeleteTextures(1, &m_uTargets[i]);
        m_uTargets[i] = 0;
    }
    DeleteResultBuffers();
    if (m_uDepthBuffer != 0)
        glDeleteRenderbuffersEXT(1, &m_uDepthBuffer);
    m_uDepthBuffer = 0;
    if (m_uFramebuffer != 0)
        glDeleteFramebuffersEXT(1, &m_uFramebuffer);
    m_uFramebuffer = 0;
    return 0;
}

int CIntManager::GetResults(float** ppBuffers)
{
    if (!m_bReady)
        return FailNotReady(-2, "GetResults");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("GetResults");
    if (m_iNumTargets == 0)
        return 0;
    for (int i = 0; ppBuffers != nullptr && i < m_iNumTargets; ++i)
        if (ppBuffers[i] == nullptr)
            ppBuffers = nullptr;
    if (ppBuffers == nullptr)
        return Fail(-1, "GetResults", "the buffer list or one of its first m_iNumTargets entries is null",
                    "pass one buffer of width * height * 4 floats per output target");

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

int CIntManager::GetResults(float** ppBuffers, int iWidth, int iHeight)
{
    if (!m_bReady)
        return FailNotReady(-2, "GetResults");
    if (iWidth != m_iX1 - m_iX0 + 1 || iHeight != m_iY1 - m_iY0 + 1)
    {
        char szCause[160];
        std::snprintf(szCause, sizeof(szCause), "the buffers are sized for %d x %d pixels, the region is %d x %d",
                      iWidth, iHeight, m_iX1 - m_iX0 + 1, m_iY1 - m_iY0 + 1);
        return Fail(-3, "GetResults", szCause,
                    "size the buffers from GetRegion (SetRegion clamps the region to the viewport)");
    }
    return GetResults(ppBuffers);
}

int CIntManager::GetResults(std::vector<std::vector<float>>& results)
{
    if (!m_bReady)
        return FailNotReady(-2, "GetResults");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("GetResults");
    const size_t iFloats = static_cast<size_t>(m_iX1 - m_iX0 + 1) * static_cast<size_t>(m_iY1 - m_iY0 + 1) * 4;
    float* pBuffers[sqlayout::kMaxTargets] = {};
    try
    {
        results.resize(static_cast<size_t>(m_iNumTargets));
        for (int i = 0; i < m_iNumTargets; ++i)
        {
            results[static_cast<size_t>(i)].resize(iFloats);
            pBuffers[i] = results[static_cast<size_t>(i)].data();
        }
    }
    catch (const std::bad_alloc&)
    {
        return Fail(-1, "GetResults", "out of memory for the result vectors", nullptr);
    }
    return GetResults(pBuffers);
}
