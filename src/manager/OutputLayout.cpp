// Output channel layout: SetOutputs plans the layout of the chosen kinds and
// makes everything the new layout needs (geometry programs, every object's
// programs, the output targets) before it replaces anything, then records
// it and re-makes the objects' output-dependent maps (and the wide maps on
// the first derived kind). The binding texts are
// made again for the new choice from the bindings the manager keeps.
#include "gl/CurrentContext.h"
#include "layout/LayoutPlan.h"
#include "manager/BindingTexts.h"
#include "maps/ObjectMaps.h"
#include "programs/GeometryPrograms.h"
#include "programs/ProgramGenerator.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "targets/Targets.h"
#include "topology/WideMap.h"
#include "util/ErrorText.h"

#include <new>
#include <vector>

int CIntManager::SetOutputs(const int* kinds)
{
    if (!m_bReady)
        return FailNotReady(-1, "SetOutputs");
    if (kinds == nullptr)
        return Fail(-1, "SetOutputs", "the kind list is null", "pass kinds ended by LIST_END");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("SetOutputs");
    bool bSelected[OUT_NUM_KINDS];
    sqlayout::ReadKinds(kinds, bSelected);
    // OUT_HIT's group program finds each drawn triangle with GLSL 1.30.
    if (bSelected[OUT_HIT] && !m_bHitShaders)
        return Fail(-4, "SetOutputs", "OUT_HIT needs GLSL 1.30, which this driver lacks (m_bHitShaders)",
                    "leave OUT_HIT out, or use an OpenGL 3.0 or later compatibility context");
    sqlayout::LAYOUTPLAN plan;
    if (!sqlayout::PlanLayout(bSelected, m_iMaxColorAttachments, &plan))
        return Fail(-1, "SetOutputs", "the chosen kinds do not fit the driver's colour attachments and targets",
                    "choose fewer kinds");
    // The derived kinds are computed by the geometry programs: loaded on
    // their first need, here rather than in a query.
    if (sqlayout::NeedsGeometryPrograms(plan) && !sqpass::GeometryProgramsLoaded(*this) && LoadGeometryPrograms() != 0)
        return sqerr::FailGeometryBuild(*this, -3, "SetOutputs");

    // The binding texts carry the members of the chosen kinds: made again
    // from the bindings kept, for the new choice, and in force while the
    // programs are built; a failure puts the previous ones back.
    sqbind::BINDINGTEXTS texts;
    if (m_pBindings != nullptr && !sqbind::MakeBindingTexts(m_pBindings, bSelected, texts))
        return Fail(-1, "SetOutputs", "out of memory", nullptr);
    const bool bNewTexts = m_pBindings != nullptr;
    if (bNewTexts)
        sqbind::SwapBindingTexts(*this, texts);
    std::vector<sqprog::PROGRAMSET> sets;
    CIntObj* pFailed = nullptr;
    int iResult = 0;
    if (const int iBuild = sqprog::GenerateProgramSets(*this, plan, sets, &pFailed); iBuild != 0)
        iResult = pFailed != nullptr ? sqerr::FailObjectBuild(*pFailed, iBuild, -1, "SetOutputs")
                                     : Fail(-1, "SetOutputs", "out of memory", nullptr);
    else if (!sqtargets::ReplaceTargets(*this, plan, m_iX1 - m_iX0 + 1, m_iY1 - m_iY0 + 1))
        iResult = Fail(-2, "SetOutputs", "the output framebuffer is not complete with the new targets",
                       "the driver cannot render into this many RGBA32F targets; choose fewer kinds");
    if (iResult != 0)
    {
        if (bNewTexts)
            sqbind::SwapBindingTexts(*this, texts);
        return iResult;
    }

    // Nothing below can fail.
    sqlayout::RecordPlan(plan, *this);
    sqprog::PublishProgramSets(sets, *this);
    // An object left without its wide map (no memory) fits without it.
    for (CIntObj* pObj : m_Objects)
    {
        sqmaps::RemakeOutputMaps(*pObj);
        sqtopo::MakeWideMapWhenNeeded(*pObj);
    }
    return 0;
}
