// Fuzz target of the topology file reader (libFuzzer).
//
// Input byte 0 chooses the mode. Below 0x80: byte 0 picks one of a few fixed
// meshes and the rest is a topology file image for it; the reader must
// refuse it or return lists that satisfy every invariant and serialise back
// to the very same bytes. From 0x80: the rest describes a small mesh (vertex
// count, then indices); its derived topology must serialise and read back
// unchanged.
#include "topology/TopologyFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace sqtopo;

namespace
{
struct MESH
{
    int n;
    std::vector<int> tris;
};

const MESH kMeshes[] = {
    {3, {0, 1, 2}},
    {4, {0, 1, 2, 2, 1, 3}},
    {2, {0, 0, 1}},
    {8, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 1, 7, 7, 1}},
    {5, {4, 3, 2, 1, 0, 4, 3, 3, 3}},
};

void Check(bool b)
{
    if (!b)
        std::abort();
}

// Everything a caller relies on after a successful read.
void CheckInvariants(const TOPOLOGY& T, int n, int t)
{
    Check(T.iNumVertices == n && T.iNumFaceEntries == 3 * t);
    long long iFaces = 0, iNbs = 0;
    for (int v = 0; v < n; ++v)
    {
        const int* R = T.pRecords + 4 * v;
        Check(R[0] == iFaces && R[2] == iNbs && R[1] >= 0 && R[3] >= 0);
        iFaces += R[1];
        iNbs += R[3];
    }
    Check(iFaces == T.iNumFaceEntries && iNbs == T.iNumNbEntries);
    for (int i = 0; i < T.iNumFaceEntries; ++i)
        Check(T.pFaceEntries[i] >= 0 && T.pFaceEntries[i] < t);
    for (int i = 0; i < T.iNumNbEntries; ++i)
        Check(T.pNbEntries[i] >= 0 && T.pNbEntries[i] < n);
}

void CheckSerialisesTo(const TOPOLOGY& T, const uint8_t* pData, size_t nSize)
{
    Check(TopologyFileSize(T) == nSize);
    std::vector<unsigned char> image(nSize + 1);
    BuildTopologyImage(T, image.data());
    Check(std::memcmp(image.data(), pData, nSize) == 0);
}

void FuzzImage(const MESH& M, const uint8_t* pData, size_t nSize)
{
    const int t = static_cast<int>(M.tris.size() / 3);
    TOPOLOGY T;
    const int iResult = ParseTopologyImage(pData, nSize, M.tris.data(), t, M.n, &T);
    Check(iResult == TOPO_OK || iResult == TOPO_INVALID);
    if (iResult != TOPO_OK)
    {
        Check(T.pRecords == nullptr && T.iNumNbEntries == 0);
        return;
    }
    CheckInvariants(T, M.n, t);
    CheckSerialisesTo(T, pData, nSize);
}

void FuzzMesh(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
        return;
    MESH M;
    M.n = 1 + pData[0] % 32;
    for (size_t i = 1; i + 2 < nSize && M.tris.size() < 3 * 64; i += 3)
        for (int c = 0; c < 3; ++c)
            M.tris.push_back(pData[i + c] % M.n);
    const int t = static_cast<int>(M.tris.size() / 3);
    TOPOLOGY T, Back;
    Check(DeriveTopology(M.tris.data(), t, M.n, &T) == TOPO_OK);
    CheckInvariants(T, M.n, t);
    std::vector<unsigned char> image(TopologyFileSize(T) + 1);
    BuildTopologyImage(T, image.data());
    Check(ParseTopologyImage(image.data(), image.size() - 1, M.tris.data(), t, M.n, &Back) == TOPO_OK);
    CheckSerialisesTo(Back, image.data(), image.size() - 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    if (pData[0] & 0x80)
        FuzzMesh(pData + 1, nSize - 1);
    else
        FuzzImage(kMeshes[pData[0] % (sizeof(kMeshes) / sizeof(kMeshes[0]))], pData + 1, nSize - 1);
    return 0;
}
