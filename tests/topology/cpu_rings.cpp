// Ring lists of the per-vertex fits on the CPU, checked against the rings of
// graph distance found by a plain breadth-first search. No OpenGL context.
#include "meshgen.h"
#include "topology/RingLists.h"
#include "topology/TopologyFile.h"
#include "topology/WideLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace sqtopo;

namespace
{
// Every vertex that shares a triangle with v, at graph distance 1 .. 3 from
// it; the 2-ring when that holds more than kRingPoints vertices. For meshes
// whose valence is at most the sampling threshold.
std::set<int> ExpectedRing(const std::vector<std::set<int>>& adj, int v, int iRings = 3)
{
    std::vector<int> dist(adj.size(), -1);
    std::vector<int> queue = {v};
    dist[v] = 0;
    for (size_t i = 0; i < queue.size(); ++i)
        for (int j : adj[queue[i]])
            if (dist[j] < 0 && dist[queue[i]] < 3)
            {
                dist[j] = dist[queue[i]] + 1;
                queue.push_back(j);
            }
    for (int iMax : {3, 2, 1})
    {
        if (iMax > iRings)
            continue;
        std::set<int> ring;
        for (size_t j = 0; j < adj.size(); ++j)
            if (dist[j] >= 1 && dist[j] <= iMax)
                ring.insert(static_cast<int>(j));
        if (static_cast<int>(ring.size()) <= kRingPoints || iMax == 1)
            return ring;
    }
    return {};
}

// A periodic N x N grid whose cell diagonals alternate, so that vertices
// with i + j even have valence 8 and the others valence 4: every 3-ring
// holds more than fits, so every vertex gets its 2-ring.
sqtest::MESH MakeUnionJackTorus(int N)
{
    sqtest::MESH mesh;
    mesh.vPos.assign(3 * N * N, 0.0f);
    auto at = [N](int i, int j) { return ((i + N) % N) * N + (j + N) % N; };
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
        {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const std::vector<int> tris =
                (i + j) % 2 == 0 ? std::vector<int>{a, b, c, a, c, d} : std::vector<int>{a, b, d, b, c, d};
            mesh.vTri.insert(mesh.vTri.end(), tris.begin(), tris.end());
        }
    return mesh;
}

// An open fan of 16 triangles (0, i, i + 1) around vertex 0, closed into a
// ring: rim vertices 1 .. 16.
sqtest::MESH MakeFan16()
{
    sqtest::MESH mesh;
    mesh.vPos.assign(3 * 17, 0.0f);
    for (int i = 1; i <= 16; ++i)
        mesh.vTri.insert(mesh.vTri.end(), {0, i, i % 16 + 1});
    return mesh;
}

// Graph distance from v of every vertex up to iMax (-1 beyond).
std::vector<int> Distances(const std::vector<std::set<int>>& adj, int v, int iMax)
{
    std::vector<int> dist(adj.size(), -1);
    std::vector<int> queue = {v};
    dist[v] = 0;
    for (size_t i = 0; i < queue.size(); ++i)
        for (int j : adj[queue[i]])
            if (dist[j] < 0 && dist[queue[i]] < iMax)
            {
                dist[j] = dist[queue[i]] + 1;
                queue.push_back(j);
            }
    return dist;
}

std::vector<std::set<int>> Adjacency(const sqtest::MESH& mesh)
{
    std::vector<std::set<int>> adj(mesh.NumVertices());
    for (size_t k = 0; k < mesh.vTri.size(); k += 3)
        for (int e = 0; e < 3; ++e)
        {
            const int a = mesh.vTri[k + e], b = mesh.vTri[k + (e + 1) % 3];
            adj[a].insert(b);
            adj[b].insert(a);
        }
    return adj;
}

std::unique_ptr<int[]> Rings(const sqtest::MESH& mesh, TOPOLOGY* pT, int* pTwoRing = nullptr)
{
    EXPECT_EQ(DeriveTopology(mesh.vTri.data(), mesh.NumTriangles(), mesh.NumVertices(), pT), TOPO_OK);
    return std::unique_ptr<int[]>(MakeRingLists(*pT, pTwoRing));
}
} // namespace

// Low-valence meshes, closed and open: every vertex's list is its 3-ring
// (2-ring where the 3-ring does not fit), each vertex once, never the
// centre, padded with -1; its first two rings come first, and their length
// is reported.
TEST(RingLists, AreTheRingsOfGraphDistance)
{
    struct CASE
    {
        const char* szName;
        sqtest::MESH mesh;
        size_t iMinRing, iMaxRing; // smallest and largest ring (0: vertices left unused)
    } cases[] = {
        {"icosphere (valence 5 and 6)", sqtest::MakeIcosphere(2), 30, 35},
        {"torus 24 x 12 (valence 6)", sqtest::MakeTorus(24, 12, 2.0, 0.5), 36, 36},
        {"union-jack torus (valence 4 and 8)", MakeUnionJackTorus(12), 20, 24},
        {"upper half torus (boundary)", sqtest::KeepUpperHalf(sqtest::MakeTorus(24, 12, 2.0, 0.5)), 0, 36},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.szName);
        TOPOLOGY T;
        const int n = c.mesh.NumVertices();
        std::vector<int> vTwoRing(n, -1);
        std::unique_ptr<int[]> pRings = Rings(c.mesh, &T, vTwoRing.data());
        ASSERT_NE(pRings, nullptr);
        std::vector<std::set<int>> adj(n);
        for (size_t k = 0; k < c.mesh.vTri.size(); k += 3)
            for (int e = 0; e < 3; ++e)
            {
                const int a = c.mesh.vTri[k + e], b = c.mesh.vTri[k + (e + 1) % 3];
                adj[a].insert(b);
                adj[b].insert(a);
            }
        size_t iMin = 1000, iMax = 0;
        for (int v = 0; v < n; ++v)
        {
            const int* pRing = pRings.get() + static_cast<size_t>(v) * kRingPoints;
            const int iCount = static_cast<int>(std::find(pRing, pRing + kRingPoints, -1) - pRing);
            const std::set<int> got(pRing, pRing + iCount);
            EXPECT_EQ(got.size(), static_cast<size_t>(iCount)) << "a vertex listed twice at " << v;
            EXPECT_EQ(got, ExpectedRing(adj, v)) << "vertex " << v;
            ASSERT_LE(vTwoRing[v], iCount);
            EXPECT_EQ(std::set<int>(pRing, pRing + vTwoRing[v]), ExpectedRing(adj, v, 2)) << "vertex " << v;
            EXPECT_TRUE(std::all_of(pRing + iCount, pRing + kRingPoints, [](int j) { return j == -1; }));
            iMin = std::min(iMin, got.size());
            iMax = std::max(iMax, got.size());
        }
        EXPECT_EQ(iMin, c.iMinRing);
        EXPECT_EQ(iMax, c.iMaxRing);
    }
}

// A vertex of valence 16 follows every second entry of its neighbour list
// first (1, 3, .., 15), and their neighbours bring in the rest of the rim.
TEST(RingLists, HighValenceListsAreSampledAroundTheFan)
{
    TOPOLOGY T;
    std::unique_ptr<int[]> pRings = Rings(MakeFan16(), &T);
    ASSERT_NE(pRings, nullptr);
    const std::vector<int> first(pRings.get(), pRings.get() + 8);
    EXPECT_EQ(first, (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15}));
    std::set<int> all(pRings.get(), pRings.get() + 16);
    EXPECT_EQ(all.size(), 16u);
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 16);
    EXPECT_EQ(pRings[16], -1);
}

// Wide lists: every vertex reads, from its record, a list that starts with
// a seed at most kWideMemberRings rings away and holds each vertex at most
// once, its own kWideReach-ring included, padded with -1 to its last texel.
TEST(WideLists, HoldEveryVertexOfTheWideRing)
{
    const struct
    {
        const char* szName;
        sqtest::MESH mesh;
    } cases[] = {
        {"torus 60 x 30 (valence 6)", sqtest::MakeTorus(60, 30, 2.0, 0.5)},
        {"icosphere (valence 5 and 6)", sqtest::MakeIcosphere(3)},
        {"upper half torus (boundary)", sqtest::KeepUpperHalf(sqtest::MakeTorus(60, 30, 2.0, 0.5))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        TOPOLOGY T;
        const int n = c.mesh.NumVertices();
        ASSERT_EQ(DeriveTopology(c.mesh.vTri.data(), c.mesh.NumTriangles(), n, &T), TOPO_OK);
        WIDEPLAN plan;
        ASSERT_TRUE(PlanWideLists(T, &plan));
        const int iSide = 64;
        std::unique_ptr<int[]> pWide(MakeWideMap(T, plan, iSide));
        ASSERT_NE(pWide, nullptr);
        const std::vector<std::set<int>> adj = Adjacency(c.mesh);
        long long iLists = 0, iUsed = 0;
        for (int v = 0; v < n; ++v)
        {
            const int* pRecord = pWide.get() + 4 * v;
            ASSERT_EQ(pRecord[3], -1);
            const long long iTexel = pRecord[0] + static_cast<long long>(iSide) * pRecord[1];
            ASSERT_GE(iTexel, n);
            ASSERT_LE(iTexel + (pRecord[2] + 3) / 4, plan.iTexels);
            const int* pList = pWide.get() + 4 * iTexel;
            const std::set<int> got(pList, pList + pRecord[2]);
            EXPECT_EQ(got.size(), static_cast<size_t>(pRecord[2])) << "a vertex listed twice for " << v;
            const std::vector<int> dist = Distances(adj, v, kWideReach);
            EXPECT_GE(dist[pList[0]], 0) << "vertex " << v;
            EXPECT_LE(dist[pList[0]], kWideMemberRings) << "vertex " << v;
            for (int j = 0; j < n; ++j)
                if (dist[j] >= 0 && got.count(j) == 0)
                    ADD_FAILURE() << "vertex " << j << " of the wide ring of " << v << " is not listed";
            iLists += pList[0] == v && !adj[v].empty() ? 1 : 0;
            iUsed += adj[v].empty() ? 0 : 1;
        }
        // The seeds' lists end at a texel's end, -1 past them.
        for (int s = 0; s < n; ++s)
            if (plan.pSeed[s] == s)
            {
                const int* pRecord = pWide.get() + 4 * s;
                const int* pList = pWide.get() + 4 * (pRecord[0] + static_cast<long long>(iSide) * pRecord[1]);
                const int iEnd = static_cast<int>(std::find(pList, pList + kWidePoints, -1) - pList);
                EXPECT_TRUE(std::all_of(pList + iEnd, pList + 4 * ((iEnd + 3) / 4), [](int j) { return j == -1; }));
            }
        // Groups of several vertices: far fewer lists than vertices.
        EXPECT_LT(iLists * 6, iUsed);
    }
}
