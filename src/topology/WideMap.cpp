// Wide map upload: the wide lists of an object's topology as a float map,
// made with the topology maps or later from their read-back contents.
#include "topology/WideMap.h"

#include "layout/LayoutPlan.h"
#include "maps/ObjectMaps.h"
#include "surfquery/IntObj.h"
#include "topology/WideLists.h"

#include <algorithm>
#include <memory>

using sqmaps::MAPDATA;

namespace
{
// The first iCount elements of the map uName of side iSide, iChannels
// floats each (client format eFormat), as ints. Null when memory fails.
int* ReadMapInts(GLuint uName, int iSide, GLenum eFormat, int iChannels, long long iCount)
{
    const long long iFloats = static_cast<long long>(iSide) * iSide * iChannels;
    std::unique_ptr<float[]> pFloats(sqtopo::NewArray<float>(iFloats, false));
    int* pInts = sqtopo::NewArray<int>(iCount * iChannels, false);
    if (!pFloats || !pInts)
    {
        delete[] pInts;
        return nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, uName);
    glGetTexImage(GL_TEXTURE_2D, 0, eFormat, GL_FLOAT, pFloats.get());
    for (long long i = 0; i < iCount * iChannels; ++i)
        pInts[i] = static_cast<int>(pFloats[i]);
    return pInts;
}

// O's records and neighbour entries, read back from its adjacency offset and
// adjacent-vertex maps into *pT (no face entries). False (pT left empty)
// when memory fails or the maps do not hold consistent lists.
bool ReadTopologyBack(const CIntObj& O, sqtopo::TOPOLOGY* pT)
{
    const int n = O.m_iNumVertices;
    const long long iEntries = static_cast<long long>(O.m_iAdjVtMapSize) * O.m_iAdjVtMapSize;
    if (n <= 0 || n > O.m_iVtMapSize * O.m_iVtMapSize)
        return false;
    pT->iNumVertices = n;
    pT->pRecords = ReadMapInts(O.m_uAdjOffsetMap, O.m_iVtMapSize, GL_RGBA, 4, n);
    if (!pT->pRecords)
        return false;
    // Vertices added since the topology was derived hold empty records.
    long long iEnd = 0;
    for (int v = 0; v < n; ++v)
    {
        const int* pR = pT->pRecords + 4LL * v;
        iEnd = pR[2] < 0 || pR[3] < 0 ? iEntries + 1 : std::max(iEnd, static_cast<long long>(pR[2]) + pR[3]);
    }
    pT->iNumNbEntries = static_cast<int>(std::min(iEnd, iEntries));
    pT->pNbEntries = iEnd <= iEntries ? ReadMapInts(O.m_uAdjVtMap, O.m_iAdjVtMapSize, GL_ALPHA, 1, iEnd) : nullptr;
    const int* pNb = pT->pNbEntries;
    if (pNb == nullptr || std::any_of(pNb, pNb + iEnd, [n](int j) { return j < 0 || j >= n; }))
    {
        pT->Release();
        return false;
    }
    return true;
}
} // namespace

bool sqtopo::WideMapNeeded(const CIntObj& O)
{
    return O.m_pManager != nullptr && sqlayout::NeedsGeometryPrograms(sqlayout::CurrentPlan(*O.m_pManager));
}

bool sqtopo::MakeWideMap(CIntObj& O, const TOPOLOGY& T)
{
    WIDEPLAN plan;
    if (!PlanWideLists(T, &plan))
        return false;
    O.m_iWideMapSize = sqmaps::MapSide(plan.iTexels);
    if (O.m_iWideMapSize > sqmaps::MaxMapSide())
        return false;
    std::unique_ptr<int[]> pWide(sqtopo::MakeWideMap(T, plan, O.m_iWideMapSize));
    const MAPDATA Wide = {nullptr, pWide.get(), 4};
    return pWide && sqmaps::DefineMap(&O.m_uWideMap, GL_RGBA32F_ARB, GL_RGBA, 4, O.m_iWideMapSize,
                                      static_cast<int>(plan.iTexels), Wide);
}

void sqtopo::MakeWideMapWhenNeeded(CIntObj& O)
{
    if (O.m_uWideMap != 0 || O.m_uAdjOffsetMap == 0 || O.m_uAdjVtMap == 0 || !WideMapNeeded(O))
        return;
    sqgl::CStateBlock backup(sqmaps::kUploadBackup);
    sqmaps::SetUpUpload();
    TOPOLOGY T;
    if (!ReadTopologyBack(O, &T) || !MakeWideMap(O, T))
        O.m_iWideMapSize = 0;
}
