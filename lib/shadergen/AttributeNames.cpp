// Attribute name tables. Placeholder bodies until the generator lands.
#include "IntObj.h"

void CIntObj::GetSemanticName(int, char*) {}
void CIntObj::GetMemberName(int, char*) {}
void CIntObj::GetBuiltinName(int, char*) {}
bool CIntObj::FindSlotAttribute(int, int* p, int) { *p = 255; return false; }
