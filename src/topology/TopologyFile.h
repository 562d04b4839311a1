// Mesh topology on the CPU: per-vertex face and neighbour lists derived from a
// triangle list, and the headerless topology file that caches them.
//
// Internal header; no OpenGL. Every function here is pure (apart from the two
// file functions) so that it can be tested, fuzzed and benchmarked alone.
//
// Lists, for a mesh of n vertices and t triangles (triangle f has corners
// 0, 1, 2 at pTriangles[3f], [3f + 1], [3f + 2]):
// - faces of v: every triangle f that names v, in increasing f, once per
//   corner of f that names v (3t entries in all);
// - neighbours of v, in order of discovery: triangles in increasing order,
//   corners 0, 1, 2; at a corner c naming v the vertices of corners
//   (c + 1) mod 3 and then (c + 2) mod 3 are appended, each unless it was in
//   v's list as the list stood before this corner.
// Records: 4 ints per vertex, face offset, face count, neighbour offset,
// neighbour count, where each offset is the number of entries of the lists
// of vertices 0 .. v - 1.
//
// Topology file (all integers 32-bit signed little-endian, no header, no
// separators): the n records (16 n bytes); E_v, the neighbour entry count, as
// decimal text ("%d"); the E_v neighbour entries; E_f, the face entry count,
// as decimal text; the E_f face entries.
#ifndef SURFQUERY_TOPOLOGYFILE_H
#define SURFQUERY_TOPOLOGYFILE_H

#include <cstddef>
#include <new>

namespace sqtopo
{
/// Upper bound of every count that becomes texture elements (vertices,
/// triangles, face entries, neighbour entries): larger integers are not all
/// exact in a 32-bit float.
constexpr int kMaxMapElements = 1 << 24;

/// Results of the functions below.
enum
{
    TOPO_OK = 0,
    TOPO_INVALID = -1, ///< bad input, a count beyond kMaxMapElements, a bad file
    TOPO_NO_MEMORY = -2,
    TOPO_IO = -3,     ///< a file could not be opened, read, written or renamed
    TOPO_MISSING = -4 ///< the file to read does not exist
};

/// The derived (or loaded) topology of one mesh. Owns its three arrays
/// (array new); all null and all counts 0 when empty.
struct TOPOLOGY
{
    int iNumVertices = 0;    ///< n: records hold 4 n ints
    int iNumFaceEntries = 0; ///< E_f
    int iNumNbEntries = 0;   ///< E_v
    int* pRecords = nullptr;
    int* pFaceEntries = nullptr;
    int* pNbEntries = nullptr;

    TOPOLOGY() = default;
    ~TOPOLOGY() { Release(); }
    TOPOLOGY(const TOPOLOGY&) = delete;
    TOPOLOGY& operator=(const TOPOLOGY&) = delete;
    /// Frees the arrays and empties the record.
    void Release();
    /// Exchanges the contents of the two records.
    void Swap(TOPOLOGY& Other);
};

/// Array new that reports failure (or a negative count) as null instead of
/// throwing; bZero value-initialises the elements.
template <typename T> T* NewArray(long long iCount, bool bZero)
{
    if (iCount < 0)
        return nullptr;
    const size_t nCount = static_cast<size_t>(iCount);
    return bZero ? new (std::nothrow) T[nCount]() : new (std::nothrow) T[nCount];
}

/// True for a mesh the functions below accept: n >= 0, t >= 0, a non-null
/// list when t > 0, n and 3 t within kMaxMapElements, and every index in
/// 0 .. n - 1.
bool MeshArgumentsValid(const int* pTriangles, int t, int n);

/// Derives the lists and records of a mesh of n vertices and t triangles,
/// in time linear in n + t. Returns TOPO_OK (pOut replaced); TOPO_INVALID for
/// n < 0, t < 0, a null list with t > 0, an index outside 0 .. n - 1, or a
/// face or neighbour entry count beyond kMaxMapElements; TOPO_NO_MEMORY.
/// On failure pOut is left empty.
int DeriveTopology(const int* pTriangles, int t, int n, TOPOLOGY* pOut);

/// Size in bytes of the topology file of T.
size_t TopologyFileSize(const TOPOLOGY& T);
/// Writes the file image of T into pDst (TopologyFileSize(T) bytes).
void BuildTopologyImage(const TOPOLOGY& T, unsigned char* pDst);

/// Reads a file image for a mesh of n vertices and t triangles and validates
/// it before use: the size is exactly what the records imply, each offset is
/// the running sum of the counts before it, each decimal count is exactly the
/// "%d" text of the sum of the counts (its length is known before its digits
/// are read), every neighbour entry lies in 0 .. n - 1 and no vertex has more
/// than 2 neighbours per face entry, and the face lists are exactly those of
/// the triangle list. Returns TOPO_OK (pOut replaced); TOPO_INVALID (pOut
/// left empty); TOPO_NO_MEMORY.
int ParseTopologyImage(const unsigned char* pData, size_t nBytes, const int* pTriangles, int t, int n, TOPOLOGY* pOut);

/// Writes T to szPath in one atomic write (sqio::WriteFileAtomically: a
/// temporary file in the same folder, synced and renamed over szPath): a
/// failure leaves an existing file untouched and no temporary behind.
/// Returns TOPO_OK; TOPO_NO_MEMORY; TOPO_IO.
int WriteTopologyFile(const char* szPath, const TOPOLOGY& T);

/// Reads and validates (as ParseTopologyImage) the file szPath. Reads the
/// records first and the rest only when the file's size is the one they
/// imply. Returns TOPO_OK; TOPO_INVALID; TOPO_NO_MEMORY; TOPO_MISSING (no
/// file of that name); TOPO_IO (any other failure to open or read). pOut is
/// left empty on failure.
int ReadTopologyFile(const char* szPath, const int* pTriangles, int t, int n, TOPOLOGY* pOut);

/// True when the two paths name one file: the same text, or two names of one
/// existing file, or, for a file that does not exist yet, one name in the
/// same folder (the folders compared as files). Both must be non-null.
bool NameSameFile(const char* szA, const char* szB);
} // namespace sqtopo

#endif
