// Query run: every object's encode pass, then the output targets and their
// depth cleared, then every object's query pass, and the caller's state given
// back. The clear comes after the encode passes so that the software
// rasteriser does not have to run it on its own when they switch
// framebuffers.
#include "gl/PassState.h"
#include "layout/LayoutPlan.h"
#include "passes/GeometryPrograms.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

namespace
{
// Clears every output target to zero and the depth buffer to 1, as many
// targets at a time as the framebuffer has colour attachments.
void ClearTargets(CIntManager& man)
{
    sqpass::SetTargetWriteState();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    const int iMax = man.m_iMaxColorAttachments > 0 ? man.m_iMaxColorAttachments : 1;
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    for (int i = 0; i < man.m_iNumTargets; i += iMax)
    {
        const int n = man.m_iNumTargets - i < iMax ? man.m_iNumTargets - i : iMax;
        for (int k = 0; k < n; ++k)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + k, GL_TEXTURE_2D,
                                      man.m_uTargets[i + k], 0);
        glDrawBuffers(n, man.m_eDrawBuffers);
        glClear(mask);
        mask = GL_COLOR_BUFFER_BIT;
    }
}
} // namespace

int CIntManager::RunQuery()
{
    if (!m_bReady)
        return -3;
    // Without a pick projection every object would be drawn through the
    // identity, and without the geometry programs the derived maps would
    // hold stale or zero values: both fail loudly instead.
    if (!m_bHasPickProjection)
        return -4;
    if (sqlayout::NeedsGeometryPrograms(sqlayout::CurrentPlan(*this)) && !sqpass::GeometryProgramsLoaded(*this))
        return -5;
    // The attribute stack covers neither the framebuffer binding nor the
    // current program; the caller gets both back as well.
    const GLhandleARB hProgram = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    sqpass::CAttribScope attribs(GL_ALL_ATTRIB_BITS);

    for (CIntObj* pObj : m_Objects)
        pObj->EncodePass();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_uFramebuffer);
    ClearTargets(*this);
    for (CIntObj* pObj : m_Objects)
        pObj->QueryPass();

    glUseProgramObjectARB(hProgram);
    attribs.Pop();
    return 0;
}
