// Query run: every object's encode pass (skipped on the single-pass path
// and where the encode cache holds), then the output targets and their
// depth cleared, then every object's query pass, and the caller's state
// given back, the region copied into the output textures where the passes
// drew elsewhere (CIntManager::m_uDrawTargets). The clear comes after the
// encode passes so that the software rasteriser does not have to run it on
// its own when they switch framebuffers.
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "layout/LayoutPlan.h"
#include "maps/Staleness.h"
#include "passes/QueryPass.h"
#include "passes/QueryPaths.h"
#include "programs/GeometryPrograms.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "targets/Targets.h"

namespace
{
// What the clear's set-up changes (the enable, colour and depth groups, the
// vertex colour clamp of the lighting group, the depth range of the
// viewport group and the clip control of the transform group; the passes
// save what they change themselves), the framebuffer and the program. Not
// every attribute group: pushing and popping all of them would cost every
// query the save and the re-validation of state no step here touches.
const sqgl::BACKUP kRunBackup = {sqgl::KEEP_FRAMEBUFFER | sqgl::KEEP_PROGRAM,
                                 GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                                     GL_VIEWPORT_BIT | GL_TRANSFORM_BIT,
                                 0, 0};

// Clears the draw texture of every output target to zero and the depth
// buffer to the farthest depth (1, or 0 under a reversed-Z pick
// projection), as many targets at a time as the framebuffer has colour
// attachments.
void ClearTargets(CIntManager& man)
{
    sqgl::SetUpTargetWrite(man.m_bReversedDepth);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(man.m_bReversedDepth ? 0.0 : 1.0);
    const int iMax = man.m_iMaxColorAttachments > 0 ? man.m_iMaxColorAttachments : 1;
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    for (int i = 0; i < man.m_iNumTargets; i += iMax)
    {
        const int n = man.m_iNumTargets - i < iMax ? man.m_iNumTargets - i : iMax;
        for (int k = 0; k < n; ++k)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + k, GL_TEXTURE_2D,
                                      man.m_uDrawTargets[i + k], 0);
        glDrawBuffers(n, man.m_eDrawBuffers);
        glClear(mask);
        mask = GL_COLOR_BUFFER_BIT;
    }
}

// What keeps a query from drawing Obj as its outputs ask (0: nothing): -7
// an object the query draws without the programs of the current outputs
// (no bindings yet, no attribute on the index slot, or a build that failed)
// or with a deformation text it could not build; -8 OUT_ATTR_RG or
// OUT_ATTR_RGBA chosen with no attribute on slot 0 or slot 2.
int CannotDraw(CIntObj& Obj)
{
    CIntManager& man = *Obj.m_pManager;
    if (!Obj.m_bQueryEnabled || Obj.m_pfnQuery == nullptr || (!man.m_bAnyOutput && man.m_bOutputs[OUT_CUSTOM]))
        return 0;
    bool bMissing = Obj.m_bPreVSDeform && Obj.m_szPreVSDeformText != nullptr && Obj.m_hPreDeform == 0;
    for (int g = 0; g < man.m_iNumGroups; ++g)
        bMissing = bMissing || Obj.m_hGroups[g] == 0;
    if (bMissing)
        return man.Fail(-7, "RunQuery",
                        "an object has no programs for the current outputs (no SetInputBindings yet, "
                        "no attribute on slot 1, or a build that failed: see its m_szBuildLog)",
                        "bind the index attribute to slot 1 with SetInputBindings and mend the deformation text");
    int iAttribute = 0;
    if ((man.m_bOutputs[OUT_ATTR_RG] && !Obj.FindSlotAttribute(0, &iAttribute, 0)) ||
        (man.m_bOutputs[OUT_ATTR_RGBA] && !Obj.FindSlotAttribute(2, &iAttribute, 0)))
        return man.Fail(-8, "RunQuery", "OUT_ATTR_RG or OUT_ATTR_RGBA is chosen and no attribute is bound to its slot",
                        "bind the attribute to report to slot 0 (OUT_ATTR_RG) or slot 2 (OUT_ATTR_RGBA)");
    return 0;
}

// The encode pass of one object as this query needs it: none on the
// single-pass path (the stored positions then lag behind what the query
// drew, unless the cache vouches that nothing unseen changes them), none
// when the encode cache holds everything the pass would write (the
// modelview a deformation reads included), else the pass.
void EncodeForQuery(CIntObj& Obj)
{
    if (Obj.m_bEncodeCache)
        sqpass::NoteModelView(Obj);
    if (sqpass::UsesSinglePass(Obj))
    {
        // Without a pre-deformation the map holds the application's
        // positions, which the query drew: nothing lags behind.
        if (!Obj.m_bEncodeCache && Obj.m_szPreVSDeformText != nullptr)
            sqmaps::MarkStale(Obj);
        return;
    }
    if (Obj.m_bEncodeCache && !Obj.m_bDeformStale)
        return;
    Obj.EncodePass();
}
} // namespace

int CIntManager::RunQuery()
{
    if (!m_bReady)
        return FailNotReady(-3, "RunQuery");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("RunQuery");
    // Without a pick projection every object would be drawn through the
    // identity, and without the geometry programs the derived maps would
    // hold stale or zero values: both fail loudly instead.
    if (!m_bHasPickProjection)
        return Fail(-4, "RunQuery", "there is no pick projection yet",
                    "call SetRegion (or SetNearPlane, SetFarPlane, SetProjectionMatrix) with the camera set up "
                    "before the first query");
    if (sqlayout::NeedsGeometryPrograms(sqlayout::CurrentPlan(*this)) && !sqpass::GeometryProgramsLoaded(*this))
        return Fail(-5, "RunQuery", "a derived kind is chosen and the geometry programs are not all loaded",
                    "call LoadGeometryPrograms (see m_szGeometryLog if it fails)");
    // The pick projection and the targets' rows assume the default clip
    // control; another one would give what the window does not show.
    if (!sqgl::IsDefaultClipControl())
        return Fail(-6, "RunQuery", "the clip control is not the default",
                    "call glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE) before the query");
    for (CIntObj* pObj : m_Objects)
        if (const int iResult = CannotDraw(*pObj))
            return iResult;
    sqgl::CStateBlock backup(kRunBackup);

    for (CIntObj* pObj : m_Objects)
        EncodeForQuery(*pObj);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_uFramebuffer);
    ClearTargets(*this);
    for (CIntObj* pObj : m_Objects)
        sqpass::DrawQueryPass(*pObj);
    sqtargets::CopyDrawnRegion(*this);
    return 0;
}
