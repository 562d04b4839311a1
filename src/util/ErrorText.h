// The failure sentences of program builds, read from their logs. Internal
// header; every other failure calls CIntManager::Fail directly.
#ifndef SURFQUERY_ERRORTEXT_H
#define SURFQUERY_ERRORTEXT_H

class CIntManager;
class CIntObj;

namespace sqerr
{
/// Records why a build of the object's programs, made for the call szCall,
/// returned iBuild (-1 or -2, as BuildPrograms): no attribute on the index
/// slot, no bindings yet, out of memory, or what its m_szBuildLog says (the
/// deformation function and the line of the application's text the compiler
/// stopped at, when the failed stage holds one). Returns iCode, the call's
/// own code.
int FailObjectBuild(const CIntObj& Obj, int iBuild, int iCode, const char* szCall);

/// Records why loading the geometry programs failed, from m_szGeometryLog,
/// for the call szCall. Returns iCode.
int FailGeometryBuild(CIntManager& M, int iCode, const char* szCall);
} // namespace sqerr

#endif
