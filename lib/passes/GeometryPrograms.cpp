// Geometry programs and derived-attribute sub-passes.
// Placeholder bodies until the derived-geometry code lands.
#include "IntManager.h"
#include "IntObj.h"

int CIntManager::LoadGeometryPrograms() { return -1; }
int CIntManager::DeleteGeometryPrograms() { return 0; }
void CIntObj::FaceTBNPass() {}
void CIntObj::VertexTBNPass() {}
void CIntObj::FaceNormalPass() {}
void CIntObj::VertexNormalPass() {}
void CIntObj::Tensor2Pass() {}
void CIntObj::Tensor3Pass() {}
