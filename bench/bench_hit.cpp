// OUT_HIT's cost: RunQuery then GetResults with depth alone and with depth
// and OUT_HIT, for 1 x 1 and 64 x 64 regions on grids of about 100 000 and
// 1 000 000 triangles drawn from vertex buffer objects, undeformed. The hit
// query's target is at most 1.1 times the depth-only query.
#include "bench_grid.h"
#include "gl_context.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace
{
using sqbench::EncodeCallback;
using sqbench::g_pDrawn;
using sqbench::LoadCamera;
using sqbench::Mesh;
using sqbench::QueryCallback;

// Grid sides for about 100 000 and 1 000 000 triangles.
const int kSides[2] = {224, 707};

const Mesh& GetMesh(int iSize)
{
    return sqbench::CachedGrid(kSides[iSize]);
}

struct Setup
{
    std::unique_ptr<CIntManager> pMan;
    CIntObj* pObj = nullptr;
};

// One manager per (mesh, hit) pair, built once: outputs depth, or depth and
// OUT_HIT; the index on texture set 1.
Setup& GetSetup(int iSize, bool bHit)
{
    static std::map<int, Setup> setups;
    const int key = iSize * 2 + (bHit ? 1 : 0);
    auto it = setups.find(key);
    if (it != setups.end())
        return it->second;
    Setup& s = setups[key];
    const Mesh& mesh = GetMesh(iSize);
    LoadCamera();
    s.pMan = std::make_unique<CIntManager>();
    const int kDepth[] = {OUT_DEPTH, LIST_END};
    const int kDepthHit[] = {OUT_DEPTH, OUT_HIT, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, LIST_END}};
    if (s.pMan->SetOutputs(bHit ? kDepthHit : kDepth) != 0 || s.pMan->SetInputBindings(bindings) != 0 ||
        s.pMan->CreateObject(&s.pObj, nullptr, nullptr) != 0)
    {
        s.pObj = nullptr;
        return s;
    }
    s.pObj->SetEncodeCallback(EncodeCallback);
    s.pObj->SetQueryCallbacks(QueryCallback, nullptr);
    if (s.pObj->SetVertices(mesh.pos.data(), nullptr, nullptr, mesh.iVertices) != 0 ||
        s.pObj->SetTriangles(mesh.tri.data(), mesh.iIndices / 3) != 0 || s.pObj->BuildPrograms() != 0)
        s.pObj = nullptr;
    s.pMan->SetNearPlane(1.0f);
    s.pMan->SetFarPlane(20.0f);
    return s;
}

// Args: mesh size (0: 10^5, 1: 10^6 triangles), region side, hit (0, 1).
void BM_DepthQuery(benchmark::State& state)
{
    const int iSize = static_cast<int>(state.range(0)), iSide = static_cast<int>(state.range(1));
    const bool bHit = state.range(2) != 0;
    Setup& s = GetSetup(iSize, bHit);
    if (s.pObj == nullptr)
    {
        state.SkipWithError("set-up failed (OUT_HIT needs geometry shaders)");
        return;
    }
    g_pDrawn = &GetMesh(iSize);
    LoadCamera();
    std::vector<std::vector<float>> buffers;
    sqbench::TimeQueries(state, *s.pMan, iSide, &buffers);
    const OUTPUTLAYOUT& L = s.pMan->m_Layout[OUT_HIT];
    if (bHit && buffers[L.iTarget[0]][L.iChannel[0]] != static_cast<float>(s.pObj->GetId()))
        state.SkipWithError("the query reports no hit at the region's first pixel");
    state.counters["triangles"] = 2.0 * kSides[iSize] * kSides[iSize];
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int iSize = 0; iSize < 2; ++iSize)
        for (int iSide : {1, 64})
            for (int iHit = 0; iHit < 2; ++iHit)
                b->Args({iSize, iSide, iHit});
}
BENCHMARK(BM_DepthQuery)->Apply(Args)->ArgNames({"mesh", "side", "hit"})->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (!sqtest::EnsureContext())
    {
        std::fprintf(stderr, "bench_hit: no X display (run under Xvfb)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
