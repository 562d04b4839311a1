// Ring lists: the de-duplicated 3-ring (else 2-ring) of every vertex,
// breadth first over the neighbour lists.
#include "topology/RingLists.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sqtopo
{
namespace
{
// The ring being gathered for one centre. pStamp[j] == iCentre marks j as
// taken (the centre included), so that each vertex is tested in O(1).
struct RING
{
    const TOPOLOGY& T;
    int* pStamp;
    int* pOut;
    int iCentre;
    int iCap;
    int iCount = 0;
    bool bFull = false;

    void Add(int j)
    {
        if (pStamp[j] == iCentre)
            return;
        if (iCount >= iCap)
        {
            bFull = true;
            return;
        }
        pStamp[j] = iCentre;
        pOut[iCount++] = j;
    }

    // The sampled neighbour list of vertex j.
    void AddAround(int j)
    {
        const int* pRecord = T.pRecords + 4LL * j;
        const int* pList = T.pNbEntries + pRecord[2];
        const int iListCount = pRecord[3];
        const int iStep = std::max(1, iListCount / kRingListSample);
        for (int k = 0; k < kRingListRead && k * iStep < iListCount && !bFull; ++k)
            Add(pList[k * iStep]);
    }
};

// Gathers the list of v into pOut; returns the entries of its first two
// rings.
int GatherRing(const TOPOLOGY& T, int v, int* pStamp, int* pOut)
{
    int iEnds[3];
    const int iCount = GatherRings(T, v, 3, kRingPoints, pStamp, pOut, iEnds);
    std::fill(pOut + iCount, pOut + kRingPoints, -1);
    return iEnds[1];
}
} // namespace

int GatherRings(const TOPOLOGY& T, int v, int iRings, int iCap, int* pStamp, int* pOut, int* pEnds)
{
    RING ring{T, pStamp, pOut, v, iCap};
    pStamp[v] = v;
    ring.AddAround(v);
    pEnds[0] = ring.iCount;
    int iFirst = 0;
    for (int iRing = 1; iRing < iRings; ++iRing)
    {
        const int iEnd = ring.iCount;
        for (int e = iFirst; e < iEnd && !ring.bFull; ++e)
            ring.AddAround(pOut[e]);
        if (ring.bFull)
            ring.iCount = iEnd;
        iFirst = iEnd;
        pEnds[iRing] = ring.iCount;
    }
    return ring.iCount;
}

int* MakeRingLists(const TOPOLOGY& T, int* pTwoRing)
{
    const int n = T.iNumVertices;
    if (n <= 0)
        return nullptr;
    int* pOut = new (std::nothrow) int[static_cast<size_t>(n) * kRingPoints];
    int* pStamp = new (std::nothrow) int[static_cast<size_t>(n)];
    if (pOut == nullptr || pStamp == nullptr)
    {
        delete[] pOut;
        delete[] pStamp;
        return nullptr;
    }
    std::fill(pStamp, pStamp + n, -1);
    for (int v = 0; v < n; ++v)
    {
        const int iTwoRing = GatherRing(T, v, pStamp, pOut + static_cast<size_t>(v) * kRingPoints);
        if (pTwoRing != nullptr)
            pTwoRing[v] = iTwoRing;
    }
    delete[] pStamp;
    return pOut;
}

int RingCount(const int* pRing)
{
    return static_cast<int>(std::find(pRing, pRing + kRingPoints, -1) - pRing);
}

long long RingTexelCount(const int* pRings, int n)
{
    long long iTexels = 0;
    for (int v = 0; v < n; ++v)
        iTexels += (RingCount(pRings + static_cast<size_t>(v) * kRingPoints) + 3) / 4;
    return iTexels;
}

long long PackRingLists(int* pRings, int n, int iSide, const int* pTwoRing, int* pRecords)
{
    // Ring v moves from int kRingPoints v to int 4 o_v <= kRingPoints v, so
    // the rings are moved in increasing order, each before it is overwritten.
    long long iTexel = 0;
    for (int v = 0; v < n; ++v)
    {
        const int* pRing = pRings + static_cast<size_t>(v) * kRingPoints;
        const int iCount = RingCount(pRing);
        const int iTexels = (iCount + 3) / 4;
        int* pDst = pRings + 4 * iTexel;
        std::memmove(pDst, pRing, sizeof(int) * static_cast<size_t>(iCount));
        std::fill(pDst + iCount, pDst + 4 * iTexels, -1);
        int* pRecord = pRecords + static_cast<long long>(kRingRecordInts) * v;
        pRecord[0] = static_cast<int>(iTexel % iSide);
        pRecord[1] = static_cast<int>(iTexel / iSide);
        pRecord[2] = iCount;
        pRecord[3] = pTwoRing[v];
        iTexel += iTexels;
    }
    return iTexel;
}
} // namespace sqtopo
