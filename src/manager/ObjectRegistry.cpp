// Object registry of the manager: objects in creation order, made and
// destroyed only here.
#include "gl/CurrentContext.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <algorithm>
#include <new>
#include <vector>

namespace
{
// The smallest id >= 1 that no registered object holds, or 0 when the ids
// cannot be gathered (out of memory).
int FreeId(const std::list<CIntObj*>& objects)
{
    std::vector<int> ids;
    try
    {
        ids.reserve(objects.size());
        for (const CIntObj* pObj : objects)
            ids.push_back(pObj->m_iId);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    std::sort(ids.begin(), ids.end());
    int iId = 1;
    for (int i : ids)
        if (i == iId)
            ++iId;
        else if (i > iId)
            break;
    return iId;
}
} // namespace

int CIntManager::CreateObject(CIntObj** ppObj, const char* szSavePath, const char* szLoadPath)
{
    if (!m_bReady)
        return FailNotReady(-4, "CreateObject");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("CreateObject");
    if (ppObj == nullptr)
        return Fail(-2, "CreateObject", "ppObj is null, so there is nowhere to hand the object to",
                    "pass the address of a CIntObj pointer");
    CIntObj* pObj = new (std::nothrow) CIntObj(this, szSavePath, szLoadPath);
    // A path whose copy failed would silently be dropped: no object then.
    if (pObj && ((szSavePath && !pObj->m_szTopologySavePath) || (szLoadPath && !pObj->m_szTopologyLoadPath)))
    {
        delete pObj;
        pObj = nullptr;
    }
    *ppObj = pObj;
    if (!pObj)
        return Fail(-2, "CreateObject", "out of memory", nullptr);
    if (pObj->CreateAttributeMaps() != 0) // not registered: the caller's to delete
        return Fail(-3, "CreateObject", "the object's attribute maps could not be made (out of memory)",
                    "delete *ppObj, which is not registered");
    pObj->m_iId = FreeId(m_Objects);
    try
    {
        if (pObj->m_iId == 0)
            throw std::bad_alloc();
        m_Objects.push_back(pObj);
    }
    catch (const std::bad_alloc&)
    {
        pObj->m_iId = 0;
        pObj->ReleaseAttributeMaps();
        return Fail(-3, "CreateObject", "out of memory while registering the object",
                    "delete *ppObj, which is not registered");
    }
    // With bindings in force the object gets its programs now, so that it
    // can be queried without a deformation function; a failed build leaves
    // the reason in m_szBuildLog and the object unqueried until a rebuild.
    if (m_pBindings != nullptr)
        pObj->BuildPrograms();
    return 0;
}

int CIntManager::DestroyObject(CIntObj* pObj)
{
    if (!m_bReady)
        return FailNotReady(-4, "DestroyObject");
    const char* const kNotRegistered = "the object is not registered with this manager (or is null)";
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("DestroyObject");
    if (pObj == nullptr)
        return Fail(-3, "DestroyObject", kNotRegistered, "pass an object this manager's CreateObject made");
    if (pObj->ReleaseAttributeMaps() != 0)
        return Fail(-2, "DestroyObject", "releasing the object's maps failed", nullptr);
    auto it = std::find(m_Objects.begin(), m_Objects.end(), pObj);
    if (it == m_Objects.end()) // its maps are released; the object stays the caller's
        return Fail(-3, "DestroyObject", kNotRegistered, "delete an object the manager did not make yourself");
    m_Objects.erase(it);
    delete pObj;
    return 0;
}

int CIntManager::GetObjectCount()
{
    return m_bReady ? static_cast<int>(m_Objects.size()) : FailNotReady(-1, "GetObjectCount");
}

void CIntManager::GetObjects(CIntObj** ppObjs)
{
    if (!m_bReady || ppObjs == nullptr)
        return;
    std::copy(m_Objects.begin(), m_Objects.end(), ppObjs);
}
