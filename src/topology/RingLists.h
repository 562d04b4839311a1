// Neighbourhood lists of the per-vertex surface fits: for every vertex the
// vertices of its 3-ring, or of its 2-ring when the 3-ring holds more than
// kRingPoints vertices, gathered once from the neighbour lists on the CPU
// (the connectivity never changes under deformation).
//
// Internal header; no OpenGL.
//
// Rule, for vertex v: its neighbours, then theirs, then theirs, breadth
// first in list order; of a neighbour list longer than kRingListSample
// entries only every (count / kRingListSample)-th entry is read (at most
// kRingListRead entries), so that a vertex of high valence still sees all
// sides of its fan. Every vertex counts once and v itself never. A ring
// that does not fit into kRingPoints vertices is left out whole (a part of
// it would lean the fit to one side); when even the 1-ring does not fit,
// its first kRingPoints vertices are kept.
#ifndef SURFQUERY_RINGLISTS_H
#define SURFQUERY_RINGLISTS_H

#include "topology/TopologyFile.h"

namespace sqtopo
{
constexpr int kRingPoints = 40;
constexpr int kRingListSample = 8;
constexpr int kRingListRead = 64;

/// Gathers the rings 1 .. iRings (at least 1) of vertex v into pOut by the
/// rule above, at most iCap vertices (a ring that does not fit is left out
/// whole; of a 1-ring that does not fit its first iCap are kept). pStamp
/// holds one int per vertex: entries equal to v mark vertices taken (v is
/// marked first), so it must hold no v before the call. pEnds[r] gets the
/// entries of rings 1 .. r + 1 (iRings ints). Returns the count.
int GatherRings(const TOPOLOGY& T, int v, int iRings, int iCap, int* pStamp, int* pOut, int* pEnds);

/// Ring lists of the n vertices of T, kRingPoints ints per vertex (vertex v
/// at pOut[kRingPoints v]): the ring's vertex indices in the order of the
/// rule, then -1 up to kRingPoints. T's records and neighbour entries must
/// be consistent (as DeriveTopology and ParseTopologyImage leave them).
/// pTwoRing, when not null, gets n ints: how many entries of each list
/// belong to its first two rings (the whole list when its 3-ring was left
/// out). Returns the array (array new, kRingPoints n ints), or nullptr when
/// it or the scratch of n ints cannot be allocated or n is 0.
int* MakeRingLists(const TOPOLOGY& T, int* pTwoRing = nullptr);

/// Number of entries of ring list pRing (kRingPoints ints, -1 past its end).
int RingCount(const int* pRing);

/// Texels of the packed ring map for the n lists of pRings: each ring
/// starts a texel of four entries, so sum over v of ceil(count / 4).
long long RingTexelCount(const int* pRings, int n);

/// Packs the n lists of pRings in place into texels of four ints for a map
/// of side iSide (at least 1): ring v starts at texel o_v, the texels of
/// rings 0 .. v - 1 before it, and fills 4 ceil(count / 4) ints from
/// pRings[4 o_v], -1 past its entries. pRecords gets kRingRecordInts ints
/// per vertex: the column o_v mod iSide, the row o_v / iSide, the count and
/// pTwoRing[v] (MakeRingLists). Returns the texel count (RingTexelCount).
constexpr int kRingRecordInts = 4;
long long PackRingLists(int* pRings, int n, int iSide, const int* pTwoRing, int* pRecords);
} // namespace sqtopo

#endif
