// Output channel layout: SetOutputs plans the layout of the chosen kinds,
// rebuilds every object's programs for it and records it with new output
// targets and attribute maps.
#include "layout/LayoutPlan.h"
#include "programs/ProgramGenerator.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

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

    // Every object's programs for the new layout are built before anything
    // is replaced: a failure leaves the manager and its objects as they were.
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

    i = 0;
    for (CIntObj* pObj : m_Objects)
        sqprog::PublishProgramSet(sets[i++], *pObj);
    DeleteTargets();
    sqlayout::RecordPlan(plan, *this);
    CreateTargets();

    for (CIntObj* pObj : m_Objects)
        pObj->ReleaseAttributeMaps();
    for (CIntObj* pObj : m_Objects)
        if (pObj->CreateAttributeMaps() != 0)
            return -1;
    return 0;
}
