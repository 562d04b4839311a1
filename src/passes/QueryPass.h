// The query pass as the query run calls it. Internal header.
#ifndef SURFQUERY_QUERYPASS_H
#define SURFQUERY_QUERYPASS_H

class CIntObj;

namespace sqpass
{
/// CIntObj::QueryPass without its last step: draws Obj into the draw
/// textures (CIntManager::m_uDrawTargets) and leaves the copy into the
/// output textures to the caller, so that a query run of several objects
/// copies once. Returns what QueryPass returns.
int DrawQueryPass(CIntObj& Obj);
} // namespace sqpass

#endif
