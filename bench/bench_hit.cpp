// OUT_HIT's cost: RunQuery then GetResults with depth alone and with depth
// and OUT_HIT, for 1 x 1 and 64 x 64 regions on grids of about 100 000 and
// 1 000 000 triangles drawn from vertex buffer objects, undeformed, timed in
// turn in one loop and reported as their ratio. The hit query's target is
// at most 1.1 times the depth-only query.
#include "bench_grid.h"
#include "gl_context.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Sets man's region to the iSide x iSide square of TimeQueries and sizes
// one buffer per target; the pointers go to *pPointers.
void PrepareRegion(CIntManager& man, int iSide, std::vector<std::vector<float>>* pBuffers,
                   std::vector<float*>* pPointers)
{
    const int x0 = 300 - iSide / 2, y0 = 300 - iSide / 2;
    man.SetRegion(x0, y0, x0 + iSide - 1, y0 + iSide - 1);
    pBuffers->assign(man.m_iNumTargets, std::vector<float>(4 * iSide * iSide));
    pPointers->clear();
    for (auto& b : *pBuffers)
        pPointers->push_back(b.data());
}

// One query (RunQuery then GetResults), in microseconds.
double TimedQuery(CIntManager& man, std::vector<float*>& pointers)
{
    const auto t0 = std::chrono::steady_clock::now();
    man.RunQuery();
    man.GetResults(pointers.data());
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Args: mesh size (0: 10^5, 1: 10^6 triangles), region side. Each
// iteration runs the depth query and the depth and OUT_HIT query back to
// back, so that both see the same machine load; the counters are the
// medians of each (microseconds) and the median of their per-iteration
// ratio (hit over depth).
void BM_HitOverDepth(benchmark::State& state)
{
    const int iSize = static_cast<int>(state.range(0)), iSide = static_cast<int>(state.range(1));
    Setup& depth = GetSetup(iSize, false);
    Setup& hit = GetSetup(iSize, true);
    if (depth.pObj == nullptr || hit.pObj == nullptr)
    {
        state.SkipWithError("set-up failed (OUT_HIT needs GLSL 1.30)");
        return;
    }
    g_pDrawn = &GetMesh(iSize);
    LoadCamera();
    std::vector<std::vector<float>> depthBuffers, hitBuffers;
    std::vector<float*> depthPointers, hitPointers;
    PrepareRegion(*depth.pMan, iSide, &depthBuffers, &depthPointers);
    PrepareRegion(*hit.pMan, iSide, &hitBuffers, &hitPointers);
    std::vector<double> depthTimes, hitTimes, ratios;
    bool bHitFirst = false;
    for (auto _ : state)
    {
        // Each goes first every other time, so that neither always follows
        // the other's state.
        if (bHitFirst)
            hitTimes.push_back(TimedQuery(*hit.pMan, hitPointers));
        depthTimes.push_back(TimedQuery(*depth.pMan, depthPointers));
        if (!bHitFirst)
            hitTimes.push_back(TimedQuery(*hit.pMan, hitPointers));
        bHitFirst = !bHitFirst;
        ratios.push_back(hitTimes.back() / depthTimes.back());
    }
    const OUTPUTLAYOUT& L = hit.pMan->m_Layout[OUT_HIT];
    if (hitBuffers[L.iTarget[0]][L.iChannel[0]] != static_cast<float>(hit.pObj->GetId()))
        state.SkipWithError("the query reports no hit at the region's first pixel");
    state.counters["depth_us"] = Median(depthTimes);
    state.counters["hit_us"] = Median(hitTimes);
    state.counters["ratio"] = Median(ratios);
    state.counters["triangles"] = 2.0 * kSides[iSize] * kSides[iSize];
}
BENCHMARK(BM_HitOverDepth)
    ->ArgsProduct({{0, 1}, {1, 64}})
    ->ArgNames({"mesh", "side"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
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
