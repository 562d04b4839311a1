// Query pass. Placeholder body until the passes land.
#include "IntObj.h"

int CIntObj::QueryPass() { return 0; }
