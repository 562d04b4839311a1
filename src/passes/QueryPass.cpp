// Query pass: an object drawn into the output targets once per target
// group through its group program and the pick projection, then once more
// through the custom callback into the OUT_CUSTOM target.
#include "gl/PassState.h"
#include "programs/DeformParameters.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

namespace
{
// Binds map uMap on texture unit iUnit, where a group program's sampler
// "s<iUnit>" points since it was linked.
void BindMap(int iUnit, GLuint uMap)
{
    glActiveTexture(GL_TEXTURE0 + iUnit);
    glBindTexture(GL_TEXTURE_2D, uMap);
}

// The attribute maps on their fixed units, for the outputs chosen: the
// position map on 0, the normal map on 1, the texcoord map on 2, the tangent
// map on 3, the curvature maps on 4 and 5, the tensor maps on 6 and 7.
void BindAttributeMaps(const CIntObj& obj)
{
    const bool* pbOut = obj.m_pManager->m_bOutputs;
    BindMap(0, obj.m_uPositionMap);
    if (pbOut[OUT_TANGENTS] || pbOut[OUT_NORMAL])
        BindMap(1, obj.m_uNormalMap);
    if (pbOut[OUT_TANGENTS])
        BindMap(3, obj.m_uTangentMap);
    BindMap(2, obj.m_uTexCoordMap);
    if (pbOut[OUT_CURVATURE])
    {
        BindMap(4, obj.m_uCurvatureMap1);
        BindMap(5, obj.m_uCurvatureMap2);
    }
    if (pbOut[OUT_TENSOR2])
        BindMap(6, obj.m_uTensor2Map);
    if (pbOut[OUT_TENSOR3])
        BindMap(7, obj.m_uTensor3Map);
}

const GLbitfield kQueryAttribBits =
    GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT;

// Draws the object once per target group into that group's targets.
void DrawGroups(CIntObj& obj)
{
    CIntManager& man = *obj.m_pManager;
    int iFirst = 0;
    for (int g = 0; g < man.m_iNumGroups; ++g)
    {
        const int n = man.m_Groups[g].iNumTargets;
        for (int k = 0; k < n; ++k)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + k, GL_TEXTURE_2D,
                                      man.m_uTargets[iFirst + k], 0);
        glDrawBuffers(n, man.m_eDrawBuffers);
        const GLhandleARB hProgram = obj.m_hGroups[g];
        // A group without a linked program (never built, or a failed build)
        // is not drawn: the fixed-function pipeline would report the
        // callback's colours as if they were the chosen quantities.
        if (sqpass::IsLinked(hProgram))
        {
            glUseProgramObjectARB(hProgram);
            glUniform1iARB(obj.m_iGroupVtMapSize[g], obj.m_iVtMapSize);
            sqdeform::ApplyParameters(obj, hProgram);
            BindAttributeMaps(obj);
            obj.m_pfnQuery(&obj, 0, obj.m_iUserWord);
        }
        iFirst += n;
    }
}
} // namespace

int CIntObj::QueryPass()
{
    if (!m_bQueryEnabled)
        return 0;
    CIntManager& man = *m_pManager;
    sqpass::SavedView view;
    sqpass::SaveView(view);
    GLint iActiveUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActiveUnit);
    sqpass::CAttribScope attribs(kQueryAttribBits);
    sqpass::SetTargetWriteState();

    glViewport(0, 0, man.m_iX1 - man.m_iX0 + 1, man.m_iY1 - man.m_iY0 + 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultMatrixf(man.m_fPickProjection);
    glMatrixMode(GL_MODELVIEW);

    const bool bCustom = m_pfnCustom != nullptr && man.m_bOutputs[OUT_CUSTOM] && man.m_iNumTargets > 0;
    if (m_pfnQuery != nullptr || bCustom)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, man.m_uFramebuffer);
    // With OUT_CUSTOM alone, target 0 is the custom target and no group has
    // a channel to report: only the custom callback writes it.
    if (m_pfnQuery != nullptr && (man.m_bAnyOutput || !man.m_bOutputs[OUT_CUSTOM]))
    {
        sqdeform::SAVEDUNITS units;
        sqdeform::BindTextures(*this, units);
        DrawGroups(*this);
        sqdeform::RestoreTextures(units);
    }
    if (bCustom)
    {
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  man.m_uTargets[man.m_iNumTargets - 1], 0);
        glDrawBuffers(1, man.m_eDrawBuffers);
        glUseProgramObjectARB(0);
        sqpass::SetCustomDrawState();
        BindAttributeMaps(*this);
        m_pfnCustom(this, m_iUserWord);
    }

    glUseProgramObjectARB(0);
    attribs.Pop();
    glActiveTexture(static_cast<GLenum>(iActiveUnit));
    sqpass::RestoreView(view);
    return 0;
}
