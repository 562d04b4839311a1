// Object framebuffer and attribute maps.
// Placeholder bodies until the object code lands.
#include "IntObj.h"

int CIntObj::CreateAttributeMaps() { return 0; }
int CIntObj::ReleaseAttributeMaps() { return 0; }
