// Display pass and debug overlay. Placeholder bodies until the passes land.
#include "IntManager.h"
#include "IntObj.h"

int CIntManager::Render() { return m_bReady ? 0 : -3; }
void CIntManager::DrawDebugOverlay() {}
int CIntObj::Render() { return 0; }
void CIntObj::DrawDebugOverlay() {}
