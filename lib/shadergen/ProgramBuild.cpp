// GLSL program building. Placeholder bodies until the generator lands.
#include "IntManager.h"

void ReportGLError(const char*) {}
