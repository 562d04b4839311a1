// Cost of the derived-attribute sub-passes per vertex on a 160 000-vertex
// torus and a 655 362-vertex icosphere (glFinish after every stage). Run from
// the directory holding the geometry program files.
#include "IntManager.h"
#include "IntObj.h"
#include "gl_context.h"
#include "meshgen.h"

// The benchmark target is built from bench_*.cpp alone; the test mesh
// helper comes in as source.
#include "meshgen.cpp"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
struct SCENE
{
    CIntManager* pMgr = nullptr;
    CIntObj* pTorus = nullptr;
    CIntObj* pSphere = nullptr;
};

SCENE& Scene()
{
    static SCENE scene;
    if (scene.pMgr == nullptr && sqtest::EnsureContext())
    {
        scene.pMgr = new CIntManager();
        if (scene.pMgr->LoadGeometryPrograms() != 0)
            std::fprintf(stderr, "%s\n", scene.pMgr->m_szGeometryLog ? scene.pMgr->m_szGeometryLog : "load failed");
        sqtest::MESH torus = sqtest::MakeTorus(800, 200, 2.0, 0.5);
        sqtest::MESH sphere = sqtest::MakeIcosphere(8);
        auto uv = [](const double* p, double* t) {
            t[0] = p[0];
            t[1] = p[1];
        };
        sqtest::SetWrappedUV(torus, uv);
        sqtest::SetWrappedUV(sphere, uv);
        scene.pTorus = new CIntObj(scene.pMgr, nullptr, nullptr);
        scene.pSphere = new CIntObj(scene.pMgr, nullptr, nullptr);
        sqtest::UploadMesh(scene.pTorus, torus);
        sqtest::UploadMesh(scene.pSphere, sphere);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
    }
    return scene;
}

using PASS = void (CIntObj::*)();

void RunStage(benchmark::State& state, bool bSphere, PASS pass)
{
    SCENE& scene = Scene();
    if (scene.pMgr == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CIntObj* pObj = bSphere ? scene.pSphere : scene.pTorus;
    // Inputs of the later stages come from the earlier ones.
    pObj->FaceTBNPass();
    pObj->VertexTBNPass();
    pObj->Tensor2Pass();
    glFinish();
    for (auto _ : state)
    {
        (pObj->*pass)();
        glFinish();
    }
    state.counters["ns_per_vertex"] = benchmark::Counter(
        double(pObj->m_iNumVertices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["vertices"] = pObj->m_iNumVertices;
}

void AllDerived(CIntObj* pObj)
{
    pObj->FaceTBNPass();
    pObj->VertexTBNPass();
    pObj->Tensor2Pass();
    pObj->Tensor3Pass();
}

void RunAll(benchmark::State& state, bool bSphere)
{
    SCENE& scene = Scene();
    if (scene.pMgr == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CIntObj* pObj = bSphere ? scene.pSphere : scene.pTorus;
    for (auto _ : state)
    {
        AllDerived(pObj);
        glFinish();
    }
    state.counters["ns_per_vertex"] = benchmark::Counter(
        double(pObj->m_iNumVertices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

#define SQ_STAGE(name, pass)                                                                     \
    BENCHMARK_CAPTURE(RunStage, torus160k_##name, false, &CIntObj::pass)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(RunStage, sphere655k_##name, true, &CIntObj::pass)->Unit(benchmark::kMillisecond)->UseRealTime();

SQ_STAGE(FaceTBN, FaceTBNPass)
SQ_STAGE(VertexTBN, VertexTBNPass)
SQ_STAGE(FaceNormal, FaceNormalPass)
SQ_STAGE(VertexNormal, VertexNormalPass)
SQ_STAGE(Tensor2, Tensor2Pass)
SQ_STAGE(Tensor3, Tensor3Pass)
BENCHMARK_CAPTURE(RunAll, torus160k_all_derived, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RunAll, sphere655k_all_derived, true)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
