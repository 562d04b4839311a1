// Output channel layout: SetOutputs plans the layout of the chosen kinds and
// makes everything the new layout needs (geometry programs, every object's
// programs, the output targets) before it replaces anything, then records
// it and re-makes the objects' output-dependent maps.
#include "layout/LayoutPlan.h"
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
    if (kinds == nullptr || !m_bReady)
        return -1;
    bool bSelected[OUT_NUM_KINDS];
    sqlayout::ReadKinds(kinds, bSelected);
    sqlayout::LAYOUTPLAN plan;
    if (!sqlayout::PlanLayout(bSelected, m_iMaxColorAttachments, &plan))
        return -1;
    // The derived kinds are computed by the geometry programs: loaded on
    // their first need, here rather than in a query.
    if (sqlayout::NeedsGeometryPrograms(plan) && !sqpass::GeometryProgramsLoaded(*this) && LoadGeometryPrograms() != 0)
        return -3;

    std::vector<sqprog::PROGRAMSET> sets;
    try
    {
        sets.resize(m_Objects.size());
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    size_t i = 0;
    for (CIntObj* pObj : m_Objects)
        if (sqprog::GenerateProgramSet(*pObj, plan, sets[i++]) != 0)
            return -1;
    if (!sqtargets::ReplaceTargets(*this, plan, m_iX1 - m_iX0 + 1, m_iY1 - m_iY0 + 1))
        return -2;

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
