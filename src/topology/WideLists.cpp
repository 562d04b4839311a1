// Wide neighbourhood lists: the vertices grouped around seeds, each seed's
// rings listed once for its whole group.
#include "topology/WideLists.h"

#include "topology/RingLists.h"

#include <algorithm>
#include <new>

namespace sqtopo
{
namespace
{
constexpr int kWideRings = kWideMemberRings + kWideReach;

// Seed s's list into pOut (kWidePoints ints): s, then its rings. pEnds
// gets the ring ends (kWideRings ints, counted after s). Returns the length.
int GatherWide(const TOPOLOGY& T, int s, int* pStamp, int* pOut, int* pEnds)
{
    pOut[0] = s;
    return 1 + GatherRings(T, s, kWideRings, kWidePoints - 1, pStamp, pOut + 1, pEnds);
}
} // namespace

bool PlanWideLists(const TOPOLOGY& T, WIDEPLAN* pPlan)
{
    const int n = T.iNumVertices;
    if (n <= 0)
        return false;
    pPlan->pSeed.reset(new (std::nothrow) int[static_cast<size_t>(n)]);
    pPlan->pCount.reset(new (std::nothrow) int[static_cast<size_t>(n)]);
    std::unique_ptr<int[]> pStamp(new (std::nothrow) int[static_cast<size_t>(n)]);
    std::unique_ptr<int[]> pList(new (std::nothrow) int[kWidePoints]);
    if (!pPlan->pSeed || !pPlan->pCount || !pStamp || !pList)
        return false;
    std::fill(pPlan->pSeed.get(), pPlan->pSeed.get() + n, -1);
    std::fill(pStamp.get(), pStamp.get() + n, -1);
    int iEnds[kWideRings];
    long long iTexels = n;
    for (int v = 0; v < n; ++v)
    {
        if (pPlan->pSeed[v] >= 0)
            continue;
        const int iCount = GatherWide(T, v, pStamp.get(), pList.get(), iEnds);
        pPlan->pSeed[v] = v;
        pPlan->pCount[v] = 1 + iEnds[kWideReach - 1];
        // A member d rings from the seed reaches its kWideReach-ring within
        // the seed's first d + kWideReach rings.
        for (int d = 1, e = 1; d <= kWideMemberRings; ++d)
            for (; e <= iEnds[d - 1]; ++e)
                if (pPlan->pSeed[pList[e]] < 0)
                {
                    pPlan->pSeed[pList[e]] = v;
                    pPlan->pCount[pList[e]] = 1 + iEnds[d + kWideReach - 1];
                }
        iTexels += (iCount + 3) / 4;
    }
    pPlan->iTexels = iTexels;
    return true;
}

int* MakeWideMap(const TOPOLOGY& T, const WIDEPLAN& plan, int iSide)
{
    const int n = T.iNumVertices;
    // A ring that does not fit is written before it is left out: the last
    // list may pass its end by up to kWidePoints entries.
    int* pOut = new (std::nothrow) int[static_cast<size_t>(4 * plan.iTexels + kWidePoints)];
    std::unique_ptr<int[]> pStamp(new (std::nothrow) int[static_cast<size_t>(n)]);
    std::unique_ptr<int[]> pOffset(new (std::nothrow) int[static_cast<size_t>(n)]);
    if (pOut == nullptr || !pStamp || !pOffset)
    {
        delete[] pOut;
        return nullptr;
    }
    std::fill(pStamp.get(), pStamp.get() + n, -1);
    int iEnds[kWideRings];
    long long iTexel = n;
    for (int s = 0; s < n; ++s)
    {
        if (plan.pSeed[s] != s)
            continue;
        int* pList = pOut + 4 * iTexel;
        const int iCount = GatherWide(T, s, pStamp.get(), pList, iEnds);
        std::fill(pList + iCount, pList + 4 * ((iCount + 3) / 4), -1);
        pOffset[s] = static_cast<int>(iTexel);
        iTexel += (iCount + 3) / 4;
    }
    for (int v = 0; v < n; ++v)
    {
        const int s = plan.pSeed[v];
        int* pRecord = pOut + 4LL * v;
        pRecord[0] = pOffset[s] % iSide;
        pRecord[1] = pOffset[s] / iSide;
        pRecord[2] = plan.pCount[v];
        pRecord[3] = -1;
    }
    return pOut;
}
} // namespace sqtopo
