// Object registry of the manager.
// Placeholder bodies until the object code lands.
#include "IntManager.h"
#include "IntObj.h"

int CIntManager::CreateObject(CIntObj**, const char*, const char*) { return m_bReady ? -2 : -4; }
int CIntManager::DestroyObject(CIntObj*) { return m_bReady ? -3 : -4; }
int CIntManager::GetObjectCount() { return m_bReady ? (int)m_Objects.size() : -1; }
void CIntManager::GetObjects(CIntObj**) {}
