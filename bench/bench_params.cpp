// Query cost with deformation parameters: a wave over time and sixteen
// mat4 bones on a grid of about 100 000 triangles, RunQuery then
// GetResults for a 1 x 1 region, with the parameters set once against a
// new value of every parameter before each query; and the cost of setting
// them alone.
#include "bench_grid.h"
#include "gl_context.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// A wave moved by g_fTime, then the first of sixteen bone matrices (the
// others are uploaded as well: a skinning-sized parameter set).
const char* const kWave = "uniform float g_fTime;\n"
                          "uniform mat4 g_mBones[16];\n"
                          "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                          "{\n"
                          "  VSDEFORM Out = In;\n"
                          "  Out.vPos.z += 0.1 * sin(4.0 * In.vPos.x + 2.0 * g_fTime);\n"
                          "  Out.vPos = g_mBones[0] * Out.vPos + g_mBones[15] * vec4(0.0);\n"
                          "  return Out;\n"
                          "}\n";

struct Setup
{
    std::unique_ptr<CIntManager> pMan;
    CIntObj* pObj = nullptr;
    sqbench::Mesh mesh;
};

// Built once: outputs depth, rgba and normals (so the derived sub-passes
// run as well), the wave on a 224 x 224 grid.
Setup& GetSetup()
{
    static Setup s;
    if (s.pMan != nullptr)
        return s;
    s.mesh = sqbench::MakeGrid(224);
    sqbench::LoadCamera();
    s.pMan = std::make_unique<CIntManager>();
    const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_NORMAL, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, LIST_END}};
    if (s.pMan->SetOutputs(kinds) != 0 || s.pMan->SetInputBindings(bindings) != 0 ||
        s.pMan->LoadGeometryPrograms() != 0 || s.pMan->CreateObject(&s.pObj, nullptr, nullptr) != 0)
        return s;
    s.pObj->SetEncodeCallback(sqbench::EncodeCallback);
    s.pObj->SetQueryCallbacks(sqbench::QueryCallback, nullptr);
    if (s.pObj->SetPreVSDeform(kWave) != 0 ||
        s.pObj->SetVertices(s.mesh.pos.data(), nullptr, nullptr, s.mesh.iVertices) != 0 ||
        s.pObj->SetTriangles(s.mesh.tri.data(), s.mesh.iIndices / 3) != 0)
        s.pObj = nullptr;
    s.pMan->SetNearPlane(1.0f);
    s.pMan->SetFarPlane(20.0f);
    return s;
}

// Sixteen identity matrices, the first moved along z by fShift.
void Bones(float fShift, float* pBones)
{
    for (int b = 0; b < 16; ++b)
        for (int i = 0; i < 16; ++i)
            pBones[16 * b + i] = i % 5 == 0 ? 1.0f : 0.0f;
    pBones[14] = fShift;
}

// Arg: 0 the parameters set once, 1 new values before every query.
void BM_QueryParameters(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.pObj == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    const bool bChange = state.range(0) != 0;
    sqbench::g_pDrawn = &s.mesh;
    sqbench::LoadCamera();
    s.pMan->SetRegion(300, 300, 300, 300);
    std::vector<std::vector<float>> buffers(s.pMan->m_iNumTargets, std::vector<float>(4));
    std::vector<float*> ptrs;
    for (auto& b : buffers)
        ptrs.push_back(b.data());
    float fTime = 0.0f, fBones[256];
    Bones(0.0f, fBones);
    s.pObj->SetDeformParameter("g_fTime", 1, 1, &fTime);
    s.pObj->SetDeformParameter("g_mBones", 16, 16, fBones);
    for (auto _ : state)
    {
        if (bChange)
        {
            fTime += 0.01f;
            fBones[14] = 0.001f * fTime;
            s.pObj->SetDeformParameter("g_fTime", 1, 1, &fTime);
            s.pObj->SetDeformParameter("g_mBones", 16, 16, fBones);
        }
        s.pMan->RunQuery();
        s.pMan->GetResults(ptrs.data());
        benchmark::DoNotOptimize(buffers[0][0]);
    }
    if (buffers[0][0] == 0.0f)
        state.SkipWithError("the mesh does not cover the queried pixel");
    state.counters["triangles"] = s.mesh.iIndices / 3.0;
}
BENCHMARK(BM_QueryParameters)->DenseRange(0, 1)->ArgName("change")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The setting alone: what a query with new values pays beyond one without
// (both upload every parameter before each draw).
void BM_SetParameters(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.pObj == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    float fTime = 0.0f, fBones[256];
    Bones(0.0f, fBones);
    for (auto _ : state)
    {
        fTime += 0.01f;
        fBones[14] = 0.001f * fTime;
        s.pObj->SetDeformParameter("g_fTime", 1, 1, &fTime);
        s.pObj->SetDeformParameter("g_mBones", 16, 16, fBones);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetParameters)->Unit(benchmark::kNanosecond);
} // namespace

int main(int argc, char** argv)
{
    if (!sqtest::EnsureContext())
    {
        std::fprintf(stderr, "bench_params: no X display (run under Xvfb)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
