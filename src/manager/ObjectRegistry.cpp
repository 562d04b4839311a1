// Object registry of the manager: objects in creation order, made and
// destroyed only here.
#include "gl/CurrentContext.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <algorithm>
#include <new>

int CIntManager::CreateObject(CIntObj** ppObj, const char* szSavePath, const char* szLoadPath)
{
    if (!m_bReady)
        return -4;
    if (!sqgl::ContextIsCurrent())
        return sqgl::kNoContext;
    if (ppObj == nullptr)
        return -2; // nowhere to hand an object to
    CIntObj* pObj = new (std::nothrow) CIntObj(this, szSavePath, szLoadPath);
    // A path whose copy failed would silently be dropped: no object then.
    if (pObj && ((szSavePath && !pObj->m_szTopologySavePath) || (szLoadPath && !pObj->m_szTopologyLoadPath)))
    {
        delete pObj;
        pObj = nullptr;
    }
    *ppObj = pObj;
    if (!pObj)
        return -2;
    if (pObj->CreateAttributeMaps() != 0)
        return -3; // not registered: the caller's to delete
    try
    {
        m_Objects.push_back(pObj);
    }
    catch (const std::bad_alloc&)
    {
        pObj->ReleaseAttributeMaps();
        return -3;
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
        return -4;
    if (!sqgl::ContextIsCurrent())
        return sqgl::kNoContext;
    if (pObj == nullptr)
        return -3;
    if (pObj->ReleaseAttributeMaps() != 0)
        return -2;
    auto it = std::find(m_Objects.begin(), m_Objects.end(), pObj);
    if (it == m_Objects.end())
        return -3;
    m_Objects.erase(it);
    delete pObj;
    return 0;
}

int CIntManager::GetObjectCount()
{
    return m_bReady ? static_cast<int>(m_Objects.size()) : -1;
}

void CIntManager::GetObjects(CIntObj** ppObjs)
{
    if (!m_bReady || ppObjs == nullptr)
        return;
    std::copy(m_Objects.begin(), m_Objects.end(), ppObjs);
}
