// Program generator. Placeholder bodies until the generator lands.
#include "IntObj.h"

int CIntObj::BuildPrograms() { return 0; }
bool CIntObj::FlushTargetGroup(int, int, int, char**, char**, char*, const bool*, bool) { return false; }
