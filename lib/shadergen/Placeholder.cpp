// Placeholder substitution. Placeholder body until the generator lands.
#include "IntObj.h"

int CIntObj::SubstitutePlaceholder(int, const char*, const char*, const char*, char**) { return -1; }
