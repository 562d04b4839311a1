// The topology file: its image, its validating reader and its atomic writer.
#include "topology/TopologyFile.h"
#include "io/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace sqtopo
{
namespace
{
void PutInt(unsigned char* p, int iValue)
{
    const unsigned int u = static_cast<unsigned int>(iValue);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

int GetInt(const unsigned char* p)
{
    const unsigned int u = static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8) |
                           (static_cast<unsigned int>(p[2]) << 16) | (static_cast<unsigned int>(p[3]) << 24);
    return static_cast<int>(u);
}

// The "%d" text of a count (at most 10 digits); returns its length.
int CountText(int iCount, char* szText)
{
    return std::snprintf(szText, 16, "%d", iCount);
}

// Sums the face and neighbour counts of the n records at p (16 n bytes).
// False when a count is negative or a sum passes kMaxMapElements.
bool SumRecordCounts(const unsigned char* p, int n, int* piFaceSum, int* piNbSum)
{
    long long iFaces = 0, iNbs = 0;
    for (int v = 0; v < n; ++v)
    {
        const int iFaceCount = GetInt(p + 16 * static_cast<size_t>(v) + 4);
        const int iNbCount = GetInt(p + 16 * static_cast<size_t>(v) + 12);
        if (iFaceCount < 0 || iNbCount < 0)
            return false;
        iFaces += iFaceCount;
        iNbs += iNbCount;
        if (iFaces > kMaxMapElements || iNbs > kMaxMapElements)
            return false;
    }
    *piFaceSum = static_cast<int>(iFaces);
    *piNbSum = static_cast<int>(iNbs);
    return true;
}

size_t ImageSize(int n, int iFaceSum, int iNbSum)
{
    char szText[16];
    return 16 * static_cast<size_t>(n) + static_cast<size_t>(CountText(iNbSum, szText)) +
           4 * static_cast<size_t>(iNbSum) + static_cast<size_t>(CountText(iFaceSum, szText)) +
           4 * static_cast<size_t>(iFaceSum);
}

// The bytes at p + *pnPos must be exactly the "%d" text of iCount, whose
// length is known beforehand; steps past it.
bool MatchCount(const unsigned char* p, size_t nBytes, size_t* pnPos, int iCount)
{
    char szText[16];
    const size_t nLen = static_cast<size_t>(CountText(iCount, szText));
    if (nBytes - *pnPos < nLen || std::memcmp(p + *pnPos, szText, nLen) != 0)
        return false;
    *pnPos += nLen;
    return true;
}

// Reads iCount little-endian ints at p + *pnPos into pDst, each in 0 .. iEnd - 1.
bool ReadEntries(const unsigned char* p, size_t* pnPos, int iCount, int iEnd, int* pDst)
{
    for (int i = 0; i < iCount; ++i, *pnPos += 4)
    {
        pDst[i] = GetInt(p + *pnPos);
        if (pDst[i] < 0 || pDst[i] >= iEnd)
            return false;
    }
    return true;
}

// A face list of v whose length is v's corner count is exactly the derived
// one when it runs through triangles naming v in strictly increasing order,
// repeating each at most as often as the triangle names v.
bool FaceListExact(const int* pList, int iCount, int v, const int* pTri)
{
    int j = 0;
    int iPrev = -1;
    while (j < iCount)
    {
        const int f = pList[j];
        const int iCorners = (pTri[3 * f] == v) + (pTri[3 * f + 1] == v) + (pTri[3 * f + 2] == v);
        int iRun = 0;
        while (j < iCount && pList[j] == f)
            ++iRun, ++j;
        if (f <= iPrev || iRun > iCorners)
            return false;
        iPrev = f;
    }
    return true;
}

// Checks every record against the running sums and the corner counts.
bool RecordsConsistent(const int* pRecords, int n, const int* pTri, int t, int* pCorners)
{
    for (int i = 0; i < 3 * t; ++i)
        ++pCorners[pTri[i]];
    int iFaceSum = 0, iNbSum = 0;
    for (int v = 0; v < n; ++v)
    {
        const int* R = pRecords + 4 * v;
        if (R[0] != iFaceSum || R[1] != pCorners[v] || R[2] != iNbSum || R[3] > 2 * R[1])
            return false;
        iFaceSum += R[1];
        iNbSum += R[3];
    }
    return true;
}
} // namespace

size_t TopologyFileSize(const TOPOLOGY& T)
{
    return ImageSize(T.iNumVertices, T.iNumFaceEntries, T.iNumNbEntries);
}

void BuildTopologyImage(const TOPOLOGY& T, unsigned char* pDst)
{
    for (long long i = 0; i < 4LL * T.iNumVertices; ++i, pDst += 4)
        PutInt(pDst, T.pRecords[i]);
    char szText[16];
    int iLen = CountText(T.iNumNbEntries, szText);
    std::memcpy(pDst, szText, static_cast<size_t>(iLen));
    pDst += iLen;
    for (int i = 0; i < T.iNumNbEntries; ++i, pDst += 4)
        PutInt(pDst, T.pNbEntries[i]);
    iLen = CountText(T.iNumFaceEntries, szText);
    std::memcpy(pDst, szText, static_cast<size_t>(iLen));
    pDst += iLen;
    for (int i = 0; i < T.iNumFaceEntries; ++i, pDst += 4)
        PutInt(pDst, T.pFaceEntries[i]);
}

int ParseTopologyImage(const unsigned char* p, size_t nBytes, const int* pTri, int t, int n, TOPOLOGY* pOut)
{
    pOut->Release();
    if (!MeshArgumentsValid(pTri, t, n) || nBytes / 16 < static_cast<size_t>(n))
        return TOPO_INVALID;
    int iFaceSum = 0, iNbSum = 0;
    if (!SumRecordCounts(p, n, &iFaceSum, &iNbSum) || ImageSize(n, iFaceSum, iNbSum) != nBytes)
        return TOPO_INVALID;

    TOPOLOGY T;
    T.iNumVertices = n;
    T.iNumFaceEntries = iFaceSum;
    T.iNumNbEntries = iNbSum;
    T.pRecords = NewArray<int>(4LL * n, false);
    T.pFaceEntries = NewArray<int>(iFaceSum, false);
    T.pNbEntries = NewArray<int>(iNbSum, false);
    int* pCorners = NewArray<int>(n, true);
    if (!T.pRecords || !T.pFaceEntries || !T.pNbEntries || !pCorners)
    {
        delete[] pCorners;
        return TOPO_NO_MEMORY;
    }
    for (long long i = 0; i < 4LL * n; ++i)
        T.pRecords[i] = GetInt(p + 4 * i);
    size_t nPos = 16 * static_cast<size_t>(n);
    bool bOk = RecordsConsistent(T.pRecords, n, pTri, t, pCorners);
    delete[] pCorners;
    bOk = bOk && MatchCount(p, nBytes, &nPos, iNbSum) && ReadEntries(p, &nPos, iNbSum, n, T.pNbEntries);
    bOk = bOk && MatchCount(p, nBytes, &nPos, iFaceSum) && ReadEntries(p, &nPos, iFaceSum, t, T.pFaceEntries);
    for (int v = 0; bOk && v < n; ++v)
        bOk = FaceListExact(T.pFaceEntries + T.pRecords[4 * v], T.pRecords[4 * v + 1], v, pTri);
    if (!bOk)
        return TOPO_INVALID;
    pOut->Swap(T);
    return TOPO_OK;
}

int WriteTopologyFile(const char* szPath, const TOPOLOGY& T)
{
    if (szPath == nullptr)
        return TOPO_IO;
    const size_t nBytes = TopologyFileSize(T);
    unsigned char* pImage = NewArray<unsigned char>(static_cast<long long>(nBytes), false);
    if (!pImage)
        return TOPO_NO_MEMORY;
    BuildTopologyImage(T, pImage);
    const sqio::BYTERUN Image = {pImage, nBytes};
    const int iWrite = sqio::WriteFileAtomically(szPath, &Image, 1);
    delete[] pImage;
    return iWrite == sqio::WRITE_OK ? TOPO_OK : iWrite == sqio::WRITE_NO_MEMORY ? TOPO_NO_MEMORY : TOPO_IO;
}

namespace
{
// Reads the whole file: first its records, then, when the file's size is the
// one they imply, the rest. *ppImage receives an array new buffer.
int ReadTopologyImage(FILE* fp, int n, unsigned char** ppImage, size_t* pnBytes)
{
    if (std::fseek(fp, 0, SEEK_END) != 0)
        return TOPO_IO;
    const long iSize = std::ftell(fp);
    if (iSize < 0 || std::fseek(fp, 0, SEEK_SET) != 0)
        return TOPO_IO;
    const size_t nSize = static_cast<size_t>(iSize);
    const size_t nRecordBytes = 16 * static_cast<size_t>(n);
    if (nSize < nRecordBytes)
        return TOPO_INVALID;
    unsigned char* pRecords = NewArray<unsigned char>(static_cast<long long>(nRecordBytes), false);
    if (!pRecords)
        return TOPO_NO_MEMORY;
    int iFaceSum = 0, iNbSum = 0;
    int iResult = TOPO_INVALID;
    if (std::fread(pRecords, 1, nRecordBytes, fp) != nRecordBytes)
        iResult = TOPO_IO;
    else if (SumRecordCounts(pRecords, n, &iFaceSum, &iNbSum) && ImageSize(n, iFaceSum, iNbSum) == nSize)
    {
        unsigned char* pImage = NewArray<unsigned char>(static_cast<long long>(nSize), false);
        iResult = TOPO_NO_MEMORY;
        if (pImage)
        {
            std::memcpy(pImage, pRecords, nRecordBytes);
            iResult = TOPO_IO;
            if (std::fread(pImage + nRecordBytes, 1, nSize - nRecordBytes, fp) == nSize - nRecordBytes)
            {
                *ppImage = pImage;
                *pnBytes = nSize;
                pImage = nullptr;
                iResult = TOPO_OK;
            }
            delete[] pImage;
        }
    }
    delete[] pRecords;
    return iResult;
}
} // namespace

int ReadTopologyFile(const char* szPath, const int* pTri, int t, int n, TOPOLOGY* pOut)
{
    pOut->Release();
    if (!MeshArgumentsValid(pTri, t, n))
        return TOPO_INVALID;
    if (szPath == nullptr)
        return TOPO_IO;
    FILE* fp = std::fopen(szPath, "rb");
    if (!fp)
        return errno == ENOENT ? TOPO_MISSING : TOPO_IO;
    unsigned char* pImage = nullptr;
    size_t nBytes = 0;
    int iResult = ReadTopologyImage(fp, n, &pImage, &nBytes);
    std::fclose(fp);
    if (iResult == TOPO_OK)
        iResult = ParseTopologyImage(pImage, nBytes, pTri, t, n, pOut);
    delete[] pImage;
    return iResult;
}
namespace
{
bool SameInode(const char* szA, const char* szB)
{
    struct stat a, b;
    return stat(szA, &a) == 0 && stat(szB, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder part of a path ("." for a bare name) and its last component.
void SplitPath(const char* szPath, std::string* pFolder, std::string* pName)
{
    const std::string path = szPath;
    const size_t i = path.rfind('/');
    *pFolder = i == std::string::npos ? "." : i == 0 ? "/" : path.substr(0, i);
    *pName = i == std::string::npos ? path : path.substr(i + 1);
}
} // namespace

bool NameSameFile(const char* szA, const char* szB)
{
    if (std::strcmp(szA, szB) == 0 || SameInode(szA, szB))
        return true;
    struct stat s;
    if (stat(szA, &s) == 0 || stat(szB, &s) == 0)
        return false; // one exists and the other is not it
    std::string folderA, nameA, folderB, nameB;
    SplitPath(szA, &folderA, &nameA);
    SplitPath(szB, &folderB, &nameB);
    return nameA == nameB && !nameA.empty() && SameInode(folderA.c_str(), folderB.c_str());
}
} // namespace sqtopo
