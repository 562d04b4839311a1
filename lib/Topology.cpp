// Mesh topology encoding.
// Placeholder bodies until the object code lands.
#include "IntObj.h"

int CIntObj::EncodeTopology() { return -1; }
int CIntObj::ReleaseTopologyMaps() { return 0; }
