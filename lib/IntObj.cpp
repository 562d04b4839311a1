// Interaction object: mesh data, callbacks and switches.
// Placeholder bodies until the object code lands.
#include "IntObj.h"
#include "IntManager.h"

// Keeps the manager pointer, callbacks and switches in members for the passes to read, and makes
// no GL call. SetVertices and SetTriangles store nothing and return -1, and SetTransform ignores
// its matrix.
CIntObj::CIntObj(CIntManager* pManager, const char*, const char*) : m_pManager(pManager) {}
CIntObj::~CIntObj() {}
int CIntObj::SetVertices(const float*, const float*, const float*, int) { return -1; }
int CIntObj::SetTriangles(const int*, int) { return -1; }
// Null is accepted: DrawIntoPositionStore tests the pointer and then draws nothing.
void CIntObj::SetEncodeCallback(PFNENCODECALLBACK p) { m_pfnEncode = p; }
void CIntObj::SetQueryCallbacks(PFNQUERYCALLBACK q, PFNCUSTOMCALLBACK c) { m_pfnQuery = q; m_pfnCustom = c; }
void CIntObj::EnableQuery(bool b) { m_bQueryEnabled = b; }
void CIntObj::EnablePreVSDeform(bool b) { m_bPreVSDeform = b; }
void CIntObj::EnablePSDeform(bool b) { m_bPSDeform = b; }
void CIntObj::EnablePostVSDeform(bool b) { m_bPostVSDeform = b; }
void CIntObj::SetTransform(const float*) {}
