// Deformation functions. Placeholder bodies until the generator lands.
#include "IntObj.h"

const char* const g_szIdentityPreVSDeform = "";
const char* const g_szIdentityPostVSDeform = "";
const char* const g_szIdentityPSDeform = "";
int CIntObj::SetPreVSDeform(const char*) { return -1; }
int CIntObj::SetPSDeform(const char*) { return -1; }
int CIntObj::SetPostVSDeform(const char*) { return -1; }
int CIntObj::ReleasePrograms() { return 0; }
