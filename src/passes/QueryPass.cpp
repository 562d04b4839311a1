// Query pass: an object drawn into the output targets once per target
// group through its group program and the pick projection, then once more
// through the custom callback into the OUT_CUSTOM target, and the region
// copied into the targets when the pass runs on its own.
#include "passes/QueryPass.h"
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "layout/LayoutPlan.h"
#include "passes/QueryPaths.h"
#include "programs/DeformParameters.h"
#include "programs/HitStage.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "targets/Targets.h"

namespace
{
// Binds map uMap on texture unit iUnit, where a group program's sampler
// "s<iUnit>" points since it was linked.
void BindMap(int iUnit, GLuint uMap)
{
    glActiveTexture(GL_TEXTURE0 + iUnit);
    glBindTexture(GL_TEXTURE_2D, uMap);
}

// The attribute maps on the units in uUnits (bit u: unit u), each map on
// the unit the layout plan gives it; the texture coordinate map always.
void BindAttributeMaps(const CIntObj& obj, unsigned uUnits)
{
    const GLuint uMaps[8] = {obj.m_uPositionMap,   obj.m_uNormalMap,     obj.m_uTexCoordMap, obj.m_uTangentMap,
                             obj.m_uCurvatureMap1, obj.m_uCurvatureMap2, obj.m_uTensor2Map,  obj.m_uTensor3Map};
    uUnits |= 1u << sqlayout::UNIT_TEXCOORD;
    for (int u = 0; u < 8; ++u)
        if (uUnits & (1u << u))
            BindMap(u, uMaps[u]);
}

// Everything the pass changes: the attribute groups of the target-write and
// fixed-function set-ups (depth range and clip control included), the
// framebuffer, program and view, and map units 0 .. iUnits - 1 with their
// samplers.
sqgl::BACKUP QueryBackup(int iUnits)
{
    return {sqgl::KEEP_FRAMEBUFFER | sqgl::KEEP_PROGRAM | sqgl::KEEP_VIEW,
            GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_VIEWPORT_BIT |
                GL_TRANSFORM_BIT,
            0, iUnits};
}

// The map units the plan's groups read (bit u: unit u), the texture
// coordinate map's always, and how many units from 0 they span.
unsigned PlanUnits(const sqlayout::LAYOUTPLAN& plan, int* piSpan)
{
    unsigned uUnits = 1u << sqlayout::UNIT_TEXCOORD;
    for (int g = 0; g < plan.iNumGroups; ++g)
        uUnits |= sqlayout::GroupUnits(plan, g);
    *piSpan = 0;
    while (*piSpan < sqgl::kMapUnits && (uUnits >> *piSpan) != 0)
        ++*piSpan;
    return uUnits;
}

// Draws the object once per target group of the plan into that group's
// targets, through the single-pass group programs when the object takes that
// path, each through its variant without the clip vertex while the caller
// has no user clip plane enabled, and through its corner-mix program where
// it has one and bCorner (see sqpass::UsesCornerMix).
void DrawGroups(CIntObj& obj, const sqlayout::LAYOUTPLAN& plan, bool bNoClip, bool bCorner)
{
    CIntManager& man = *obj.m_pManager;
    const bool bSingle = sqpass::UsesSinglePass(obj);
    for (int g = 0; g < plan.iNumGroups; ++g)
    {
        const int n = plan.Groups[g].iNumTargets;
        const int iFirst = sqlayout::GroupFirstTarget(plan, g);
        for (int k = 0; k < n; ++k)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + k, GL_TEXTURE_2D,
                                      man.m_uDrawTargets[iFirst + k], 0);
        glDrawBuffers(n, man.m_eDrawBuffers);
        GLhandleARB hProgram = bSingle ? obj.m_hSinglePass[g] : obj.m_hGroups[g];
        int iVtMapSize = bSingle ? obj.m_iSinglePassVtMapSize[g] : obj.m_iGroupVtMapSize[g];
        const GLhandleARB hNoClip = bSingle ? obj.m_hSinglePassNoClip[g] : obj.m_hGroupsNoClip[g];
        if (bNoClip && hNoClip != 0)
        {
            hProgram = hNoClip;
            iVtMapSize = bSingle ? obj.m_iSinglePassNoClipVtMapSize[g] : obj.m_iGroupNoClipVtMapSize[g];
        }
        const bool bMix = bCorner && !bSingle && obj.m_hCorner[g] != 0;
        if (bMix)
        {
            hProgram = obj.m_hCorner[g];
            iVtMapSize = obj.m_iCornerVtMapSize[g];
        }
        // A group without a program (never built, or its build failed) is not
        // drawn: the fixed-function pipeline would report the callback's
        // colours as if they were the chosen quantities.
        if (hProgram != 0)
        {
            glUseProgramObjectARB(hProgram);
            glUniform1iARB(iVtMapSize, obj.m_iVtMapSize);
            sqdeform::ApplyParameters(obj, hProgram);
            BindAttributeMaps(obj, sqlayout::GroupUnits(plan, g));
            if (bMix || sqlayout::KindInGroup(plan, OUT_HIT, g))
                sqhit::BindHitMaps(obj);
            obj.m_pfnQuery(&obj, 0, obj.m_iUserWord);
        }
    }
}
} // namespace

int CIntObj::QueryPass()
{
    const int iResult = sqpass::DrawQueryPass(*this);
    if (iResult == 0 && m_bQueryEnabled)
        sqtargets::CopyDrawnRegion(*m_pManager);
    return iResult;
}

int sqpass::DrawQueryPass(CIntObj& Obj)
{
    if (!sqgl::ContextIsCurrent())
        return Obj.m_pManager->FailNoContext("QueryPass");
    if (!Obj.m_bQueryEnabled)
        return 0;
    CIntManager& man = *Obj.m_pManager;
    const sqlayout::LAYOUTPLAN plan = sqlayout::CurrentPlan(man);
    int iSpan = 0;
    const unsigned uUnits = PlanUnits(plan, &iSpan);
    sqgl::CStateBlock backup(QueryBackup(iSpan));
    backup.KeepUnits(sqdeform::kFirstTextureUnit, sqdeform::TextureCount(Obj));
    const bool bNoClip = !sqgl::AnyClipPlaneEnabled();
    const bool bCorner = sqpass::UsesCornerMix(Obj, bNoClip);
    if (plan.bOutputs[OUT_HIT] || bCorner)
        backup.KeepUnits(sqhit::kFirstUnit, sqhit::kNumUnits);
    sqgl::SetUpTargetWrite(man.m_bReversedDepth);
    sqgl::UseTextureSamplers(0, iSpan);

    glViewport(man.m_iDrawX, man.m_iDrawY, man.m_iX1 - man.m_iX0 + 1, man.m_iY1 - man.m_iY0 + 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultMatrixf(man.m_fPickProjection);
    glMatrixMode(GL_MODELVIEW);
    if (Obj.m_bModelView)
        glLoadMatrixf(Obj.m_fModelView);

    const bool bCustom = Obj.m_pfnCustom != nullptr && man.m_bOutputs[OUT_CUSTOM] && man.m_iNumTargets > 0;
    if (Obj.m_pfnQuery != nullptr || bCustom)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, man.m_uFramebuffer);
    // With OUT_CUSTOM alone, target 0 is the custom target and no group has
    // a channel to report: only the custom callback writes it.
    if (Obj.m_pfnQuery != nullptr && (man.m_bAnyOutput || !man.m_bOutputs[OUT_CUSTOM]))
    {
        sqdeform::BindTextures(Obj);
        DrawGroups(Obj, plan, bNoClip, bCorner);
    }
    if (bCustom)
    {
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  man.m_uDrawTargets[man.m_iNumTargets - 1], 0);
        glDrawBuffers(1, man.m_eDrawBuffers);
        glUseProgramObjectARB(0);
        sqgl::SetUpFixedFunctionDraw();
        BindAttributeMaps(Obj, uUnits);
        Obj.m_pfnCustom(&Obj, Obj.m_iUserWord);
    }
    return 0;
}
