// The stale mark of an object's stored positions, and whether the current
// outputs let a query skip the stored positions.
#include "maps/Staleness.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstring>

namespace sqmaps
{
void MarkStale(CIntObj& Obj)
{
    Obj.m_bDeformStale = true;
}

void MarkAllStale(CIntManager& Man)
{
    for (CIntObj* pObj : Man.m_Objects)
        MarkStale(*pObj);
}

bool ReadsModelView(const CIntObj& Obj)
{
    const char* sz = Obj.m_szPreVSDeformText;
    return sz != nullptr &&
           (std::strstr(sz, "gl_ModelView") != nullptr || std::strstr(sz, "gl_NormalMatrix") != nullptr);
}

void MarkModelViewChanged(CIntObj& Obj)
{
    if (ReadsModelView(Obj))
        MarkStale(Obj);
}

bool SinglePassOutputs(const CIntManager& Man)
{
    for (int iKind : {OUT_NORMAL, OUT_TANGENTS, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3})
        if (Man.m_bOutputs[iKind])
            return false;
    return true;
}
} // namespace sqmaps
