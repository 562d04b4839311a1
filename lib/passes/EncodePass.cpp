// Encode pass. Placeholder body until the passes land.
#include "IntObj.h"

int CIntObj::EncodePass() { return 0; }
