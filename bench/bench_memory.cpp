// Resident memory a mesh costs, step by step as an application sets it up:
// SetVertices (per vertex), SetTriangles (per triangle), and the first query
// with every output of the kinds chosen (per vertex: the derived maps, plus
// the programs the driver compiles on first use, a constant). Read from
// /proc/self/statm around each step; one iteration per size, in a fresh
// process per size for figures without the previous size's pages.
#include "bench_grid.h"

#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace
{
double ResidentBytes()
{
    long iPages = 0, iResident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0.0;
    if (std::fscanf(f, "%ld %ld", &iPages, &iResident) != 2)
        iResident = 0;
    std::fclose(f);
    return static_cast<double>(iResident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Arguments: grid side k (2 k^2 triangles), derived outputs (0: depth only,
// 1: depth, normal and curvature, 2: every derived output).
void BM_MeshMemory(benchmark::State& state)
{
    if (!sqtest::EnsureContext())
    {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    const int k = static_cast<int>(state.range(0));
    const int kDepth[] = {OUT_DEPTH, LIST_END}, kDerived[] = {OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, LIST_END};
    const int kEvery[] = {OUT_DEPTH, OUT_NORMAL, OUT_TANGENTS, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3, LIST_END};
    const int* pKinds[] = {kDepth, kDerived, kEvery};
    const INPUTBINDING kBindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, 0}};
    for (auto _ : state)
    {
        sqbench::Mesh M = sqbench::MakeGrid(k);
        sqbench::g_pDrawn = &M;
        CIntManager m;
        CIntObj* pObj = nullptr;
        sqbench::LoadCamera();
        if (m.SetOutputs(pKinds[state.range(1)]) != 0 || m.SetInputBindings(kBindings) != 0 ||
            m.CreateObject(&pObj, nullptr, nullptr) != 0 || pObj->SetPreVSDeform(g_szIdentityPreVSDeform) != 0 ||
            m.SetRegion(300, 300, 300, 300) != 0)
        {
            state.SkipWithError(m.GetErrorText());
            break;
        }
        pObj->SetQueryCallbacks(sqbench::QueryCallback, nullptr);
        pObj->SetEncodeCallback(sqbench::EncodeCallback);
        const double r0 = ResidentBytes();
        const bool bVertices = pObj->SetVertices(M.pos.data(), nullptr, nullptr, M.iVertices) == 0;
        const double r1 = ResidentBytes();
        const bool bTriangles = pObj->SetTriangles(M.tri.data(), M.iIndices / 3) == 0;
        const double r2 = ResidentBytes();
        const bool bQuery = m.RunQuery() == 0;
        glFinish();
        const double r3 = ResidentBytes();
        if (!bVertices || !bTriangles || !bQuery)
        {
            state.SkipWithError(m.GetErrorText());
            break;
        }
        state.counters["vertices"] = M.iVertices;
        state.counters["triangles"] = M.iIndices / 3;
        state.counters["SetVertices_bytes_per_vertex"] = (r1 - r0) / M.iVertices;
        state.counters["SetTriangles_bytes_per_triangle"] = (r2 - r1) / (M.iIndices / 3);
        state.counters["first_query_MB"] = (r3 - r2) / 1048576.0;
        state.counters["total_MB"] = (r3 - r0) / 1048576.0;
        glDeleteBuffersARB(1, &M.uVertexBuffer);
        glDeleteBuffersARB(1, &M.uIndexBuffer);
    }
}
BENCHMARK(BM_MeshMemory)->Args({71, 0})->Args({707, 0})->Args({71, 1})->Args({707, 1})->Args({1000, 2})->Iterations(1);
} // namespace

BENCHMARK_MAIN();
