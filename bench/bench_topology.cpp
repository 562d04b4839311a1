// SetTriangles (attribute maps, topology derivation and the topology maps;
// with a derived kind chosen, the wide map too) and the derivation alone, on
// square grids and on a fan around one vertex. "per_triangle" is the wall
// time per triangle.
#include "gl_context.h"
#include "meshgen.h"
#include "topology/TopologyFile.h"

#include <GL/glew.h>
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using sqtest::MESH;

// q x q quads of two triangles each on a (q + 1) x (q + 1) vertex lattice.
MESH Grid(int q)
{
    return sqtest::MakeGrid(q, 0.5f * q);
}

// t triangles around vertex 0, whose valence is then t + 1.
MESH Fan(int t)
{
    MESH M;
    M.vPos.assign(3 * static_cast<size_t>(t + 2), 0.0f);
    for (int i = 1; i <= t; ++i)
        M.vTri.insert(M.vTri.end(), {0, i, i + 1});
    return M;
}

MESH Make(int iKind, int iSize)
{
    return iKind == 0 ? Grid(iSize) : Fan(iSize);
}

void SetCounters(benchmark::State& state, const MESH& M)
{
    const double t = static_cast<double>(M.vTri.size() / 3);
    state.counters["triangles"] = t;
    state.counters["per_triangle"] =
        benchmark::Counter(t, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: kind (0 grid of q x q quads, 1 fan of t triangles), size, and
// for SetTriangles the chosen outputs (0 none, 1 normal and curvature).
void BM_SetTriangles(benchmark::State& state)
{
    if (!sqtest::EnsureContext())
    {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    const MESH M = Make(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CIntManager Manager;
    CIntObj* pObj = nullptr;
    const int derived[] = {OUT_NORMAL, OUT_CURVATURE, LIST_END};
    if ((state.range(2) != 0 && Manager.SetOutputs(derived) != 0) ||
        Manager.CreateObject(&pObj, nullptr, nullptr) != 0 ||
        pObj->SetVertices(M.vPos.data(), nullptr, nullptr, static_cast<int>(M.vPos.size() / 3)) != 0)
    {
        state.SkipWithError("object set-up failed");
        return;
    }
    const int t = static_cast<int>(M.vTri.size() / 3);
    for (auto _ : state)
    {
        if (pObj->SetTriangles(M.vTri.data(), t) != 0)
            state.SkipWithError("SetTriangles failed");
        glFinish();
    }
    SetCounters(state, M);
}

void BM_DeriveTopology(benchmark::State& state)
{
    const MESH M = Make(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int n = static_cast<int>(M.vPos.size() / 3), t = static_cast<int>(M.vTri.size() / 3);
    for (auto _ : state)
    {
        sqtopo::TOPOLOGY T;
        if (sqtopo::DeriveTopology(M.vTri.data(), t, n, &T) != sqtopo::TOPO_OK)
            state.SkipWithError("DeriveTopology failed");
        benchmark::DoNotOptimize(T.pNbEntries);
    }
    SetCounters(state, M);
}

// Grids of about 10 000, 100 000, 200 000 and 1 000 000 triangles, and a fan
// of 200 000.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({0, 71})->Args({0, 224})->Args({0, 316})->Args({0, 707})->Args({1, 200000});
    b->ArgNames({"fan", "size"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The sizes above with no outputs chosen, and the grids of 10^4 and 10^6
// triangles with derived outputs.
void TriangleSizes(benchmark::internal::Benchmark* b)
{
    b->Args({0, 71, 0})->Args({0, 224, 0})->Args({0, 316, 0})->Args({0, 707, 0})->Args({1, 200000, 0});
    b->Args({0, 71, 1})->Args({0, 707, 1});
    b->ArgNames({"fan", "size", "derived"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK(BM_SetTriangles)->Apply(TriangleSizes);
BENCHMARK(BM_DeriveTopology)->Apply(Sizes);

BENCHMARK_MAIN();
