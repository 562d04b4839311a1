// Output channel layout: SetOutputs plans the layout of the chosen kinds and
// makes everything the new layout needs (geometry programs, every object's
// programs, the output targets) before it replaces anything, then records
// it and re-makes the objects' output-dependent maps.
#include "layout/LayoutPlan.h"
#include "manager/ErrorText.h"
#include "maps/ObjectMaps.h"
#include "passes/GeometryPrograms.h"
#include "programs/ProgramGenerator.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "targets/Targets.h"

#include <new>
#include <vector>

int CIntManager::SetOutputs(const int* kinds)
{
    if (!m_bReady)
        return FailNotReady(-1, "SetOutputs");
    if (kinds == nullptr)
        return Fail(-1, "SetOutputs", "the kind list is null", "pass kinds ended by LIST_END");
    bool bSelected[OUT_NUM_KINDS];
    sqlayout::ReadKinds(kinds, bSelected);
    sqlayout::LAYOUTPLAN plan;
    if (!sqlayout::PlanLayout(bSelected, m_iMaxColorAttachments, &plan))
        return Fail(-1, "SetOutputs", "the chosen kinds do not fit the driver's colour attachments and targets",
                    "choose fewer kinds");
    // The derived kinds are computed by the geometry programs: loaded on
    // their first need, here rather than in a query.
    if (sqlayout::NeedsGeometryPrograms(plan) && !sqpass::GeometryProgramsLoaded(*this) && LoadGeometryPrograms() != 0)
        return sqerr::FailGeometryBuild(*this, -3, "SetOutputs");

    std::vector<sqprog::PROGRAMSET> sets;
    try
    {
        sets.resize(m_Objects.size());
    }
    catch (const std::bad_alloc&)
    {
        return Fail(-1, "SetOutputs", "out of memory", nullptr);
    }
    size_t i = 0;
    for (CIntObj* pObj : m_Objects)
        if (const int iBuild = sqprog::GenerateProgramSet(*pObj, plan, sets[i++]); iBuild != 0)
            return sqerr::FailObjectBuild(*pObj, iBuild, -1, "SetOutputs");
    if (!sqtargets::ReplaceTargets(*this, plan, m_iX1 - m_iX0 + 1, m_iY1 - m_iY0 + 1))
        return Fail(-2, "SetOutputs", "the output framebuffer is not complete with the new targets",
                    "the driver cannot render into this many RGBA32F targets; choose fewer kinds");

    // Nothing below can fail.
    sqlayout::RecordPlan(plan, *this);
    i = 0;
    for (CIntObj* pObj : m_Objects)
    {
        sqprog::PublishProgramSet(sets[i++], *pObj);
        sqmaps::RemakeOutputMaps(*pObj);
    }
    return 0;
}
