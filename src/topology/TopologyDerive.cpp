// Linear-time derivation of the per-vertex face and neighbour lists of a mesh.
#include "topology/TopologyFile.h"

#include <algorithm>

namespace sqtopo
{
namespace
{
// Appends the neighbours of v, found from its corners in triangle and corner
// order, to pOut (when not null) and returns how many there are. mark[u] ==
// iStamp means u is already in v's list; both candidates of a corner are
// checked before either is appended, so a corner sees v's list as it stood
// before it.
int VisitNeighbours(int v, const int* pTri, const int* pFaces, int iNumFaces, int* pMark, int iStamp, int* pOut)
{
    int k = 0;
    int iPrev = -1;
    for (int j = 0; j < iNumFaces; ++j)
    {
        const int f = pFaces[j];
        if (f == iPrev)
            continue; // a second corner of f naming v: handled below already
        iPrev = f;
        for (int c = 0; c < 3; ++c)
        {
            if (pTri[3 * f + c] != v)
                continue;
            const int a = pTri[3 * f + (c + 1) % 3];
            const int b = pTri[3 * f + (c + 2) % 3];
            const bool bNewA = pMark[a] != iStamp;
            const bool bNewB = pMark[b] != iStamp;
            if (bNewA)
            {
                pMark[a] = iStamp;
                if (pOut)
                    pOut[k] = a;
                ++k;
            }
            if (bNewB)
            {
                pMark[b] = iStamp;
                if (pOut)
                    pOut[k] = b;
                ++k;
            }
        }
    }
    return k;
}

// Face lists of every vertex in increasing triangle order (counting sort):
// fills the face offset and count of each record and the entries.
void FillFaceLists(const int* pTri, int t, int n, int* pRecords, int* pFaces, int* pCursor)
{
    for (int i = 0; i < 3 * t; ++i)
        ++pRecords[4 * pTri[i] + 1];
    int iSum = 0;
    for (int v = 0; v < n; ++v)
    {
        pRecords[4 * v] = iSum;
        pCursor[v] = iSum;
        iSum += pRecords[4 * v + 1];
    }
    for (int i = 0; i < 3 * t; ++i)
        pFaces[pCursor[pTri[i]]++] = i / 3;
}

bool IndicesInRange(const int* pTri, int t, int n)
{
    for (long long i = 0; i < 3LL * t; ++i)
        if (pTri[i] < 0 || pTri[i] >= n)
            return false;
    return true;
}
} // namespace

bool MeshArgumentsValid(const int* pTri, int t, int n)
{
    if (n < 0 || t < 0 || n > kMaxMapElements || (t > 0 && pTri == nullptr))
        return false;
    return 3LL * t <= kMaxMapElements && IndicesInRange(pTri, t, n);
}

void TOPOLOGY::Release()
{
    delete[] pRecords;
    delete[] pFaceEntries;
    delete[] pNbEntries;
    pRecords = pFaceEntries = pNbEntries = nullptr;
    iNumVertices = iNumFaceEntries = iNumNbEntries = 0;
}

void TOPOLOGY::Swap(TOPOLOGY& Other)
{
    std::swap(iNumVertices, Other.iNumVertices);
    std::swap(iNumFaceEntries, Other.iNumFaceEntries);
    std::swap(iNumNbEntries, Other.iNumNbEntries);
    std::swap(pRecords, Other.pRecords);
    std::swap(pFaceEntries, Other.pFaceEntries);
    std::swap(pNbEntries, Other.pNbEntries);
}

int DeriveTopology(const int* pTri, int t, int n, TOPOLOGY* pOut)
{
    pOut->Release();
    if (!MeshArgumentsValid(pTri, t, n))
        return TOPO_INVALID;
    TOPOLOGY T;
    T.iNumVertices = n;
    T.iNumFaceEntries = 3 * t;
    T.pRecords = NewArray<int>(4LL * n, true);
    T.pFaceEntries = NewArray<int>(3LL * t, false);
    int* pMark = NewArray<int>(n, false);
    if (!T.pRecords || !T.pFaceEntries || !pMark)
    {
        delete[] pMark;
        return TOPO_NO_MEMORY;
    }
    FillFaceLists(pTri, t, n, T.pRecords, T.pFaceEntries, pMark);

    // Two walks with the same marks: count (stamps 0 .. n - 1), then fill
    // (stamps n .. 2n - 1), so the marks are cleared only once.
    std::fill(pMark, pMark + n, -1);
    long long iTotal = 0;
    for (int v = 0; v < n && iTotal <= kMaxMapElements; ++v)
    {
        int* R = T.pRecords + 4 * v;
        R[2] = static_cast<int>(iTotal);
        R[3] = VisitNeighbours(v, pTri, T.pFaceEntries + R[0], R[1], pMark, v, nullptr);
        iTotal += R[3];
    }
    if (iTotal > kMaxMapElements)
    {
        delete[] pMark;
        return TOPO_INVALID;
    }
    T.iNumNbEntries = static_cast<int>(iTotal);
    T.pNbEntries = NewArray<int>(iTotal, false);
    if (!T.pNbEntries)
    {
        delete[] pMark;
        return TOPO_NO_MEMORY;
    }
    for (int v = 0; v < n; ++v)
    {
        const int* R = T.pRecords + 4 * v;
        VisitNeighbours(v, pTri, T.pFaceEntries + R[0], R[1], pMark, n + v, T.pNbEntries + R[2]);
    }
    delete[] pMark;
    pOut->Swap(T);
    return TOPO_OK;
}
} // namespace sqtopo
