// Wide neighbourhood lists of the per-vertex surface fits: the vertices
// grouped around seeds, and one list per seed (the seed and its rings)
// shared by every vertex of its group, so that each vertex reaches every
// vertex of its kWideReach-ring through its group's list at a memory cost
// of a few texels per vertex. Gathered once on the CPU (the connectivity
// never changes under deformation).
//
// Internal header; no OpenGL.
//
// Rule: vertices are visited in index order; a vertex that no seed has
// taken yet becomes a seed and takes every untaken vertex of its first
// kWideMemberRings rings. A seed's list is the seed, then its rings 1 ..
// kWideMemberRings + kWideReach by the ring rule of RingLists.h, at most
// kWidePoints entries (a ring that does not fit is left out whole, so
// near a vertex of high valence a list reaches fewer rings). A vertex d
// rings from its seed reads the list up to the seed's ring d + kWideReach.
#ifndef SURFQUERY_WIDELISTS_H
#define SURFQUERY_WIDELISTS_H

#include "topology/TopologyFile.h"

#include <memory>

namespace sqtopo
{
constexpr int kWideMemberRings = 3;
constexpr int kWideReach = 10;
constexpr int kWidePoints = 640;

/// The grouping of the n vertices of T: pSeed[v] is the seed of vertex v
/// (a seed is its own), pCount[v] the entries of the seed's list that v
/// reads, iTexels the texels of the wide map (MakeWideMap).
struct WIDEPLAN
{
    std::unique_ptr<int[]> pSeed;
    std::unique_ptr<int[]> pCount;
    long long iTexels = 0;
};

/// Groups the vertices of T by the rule and counts the lists; T's records
/// and neighbour entries must be consistent. False when n is 0 or an array
/// cannot be allocated.
bool PlanWideLists(const TOPOLOGY& T, WIDEPLAN* pPlan);

/// The wide map of the plan for a map of side iSide (at least 1), four ints
/// a texel, plan.iTexels texels: texel v (v < n) is the record of vertex
/// v's list (the column and row of its first texel, the entries v reads,
/// -1); the
/// seeds' lists follow from texel n, each from a new texel, -1 past its
/// end. Returns the array (array new), nullptr when it or the scratch
/// cannot be allocated.
int* MakeWideMap(const TOPOLOGY& T, const WIDEPLAN& plan, int iSide);
} // namespace sqtopo

#endif
