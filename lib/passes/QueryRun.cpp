// Query run. Placeholder body until the passes land.
#include "IntManager.h"

int CIntManager::RunQuery() { return m_bReady ? 0 : -3; }
