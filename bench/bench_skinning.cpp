// Query cost of the skinned tube at about 100 000 and 1 000 000 triangles, a
// new bone pose set before every query, on the two-pass and the single-pass
// path, against the vertex-work floor (the same buffers
// through a trivial shader under GL_RASTERIZER_DISCARD into a 1 x 1
// framebuffer, one pixel read back) and against the application's own draw
// of the skinned mesh (the skinning deformation in its vertex stage, the
// same discard). Outputs: depth and the position, or
// depth, normal and curvature (all derived sub-passes that those need);
// the encode callback draws each vertex once as a point, or the triangles.
#include "../examples/skinning/SkinnedTube.h"
#include "bench_floor.h"
#include "bench_grid.h"
#include "gl_context.h"
#include <surfquery/surfquery.hpp>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// 785 rings of 64: 2 * 784 * 64 = 100 352 triangles, 50 240 vertices; 7 813
// rings: 1 000 064 triangles.
constexpr int kRings[2] = {785, 7813};
constexpr int kSegments = 64;
// A pixel on the first bone, which every pose leaves in place.
constexpr int kPickX = 196, kPickY = 300;

const skinning::Tube& GetTube(int iSize = 0)
{
    static const skinning::Tube tubes[2] = {skinning::MakeTube(kRings[0], kSegments, 3.0f, 0.3f),
                                            skinning::MakeTube(kRings[1], kSegments, 3.0f, 0.3f)};
    return tubes[iSize];
}
const skinning::TubeBuffers& GetBuffers(int iSize = 0)
{
    static std::map<int, skinning::TubeBuffers> buffers;
    auto it = buffers.find(iSize);
    if (it == buffers.end())
        it = buffers.emplace(iSize, skinning::Upload(GetTube(iSize))).first;
    return it->second;
}

using sqbench::LoadCamera;

// 64 poses, made before timing: the first joint at rest, the others bending.
const std::vector<std::vector<float>>& GetPoses()
{
    static std::vector<std::vector<float>> poses;
    for (int i = static_cast<int>(poses.size()); i < 64; ++i)
    {
        const double angles[skinning::kBones] = {0.0, 0.7 * std::sin(0.1 * i), 0.9 * std::cos(0.13 * i)};
        poses.push_back(skinning::BoneMatrices(angles, GetTube().fLength));
    }
    return poses;
}

struct Setup
{
    std::unique_ptr<surfquery::Manager> pManager;
    surfquery::Object* pObj = nullptr;
};

// iOutputs: 0 depth and position; 1 depth, normal and curvature.
// bPoints: the encode callback draws each vertex once as a point. bSingle:
// the single-pass path. iSize: the tube (0, 1).
Setup& GetSetup(int iOutputs, bool bPoints, bool bSingle, int iSize)
{
    static std::map<int, Setup> setups;
    const int key = 8 * iSize + 4 * bSingle + 2 * iOutputs + bPoints;
    auto it = setups.find(key);
    if (it != setups.end())
        return it->second;
    Setup& s = setups[key];
    LoadCamera();
    s.pManager = std::make_unique<surfquery::Manager>();
    surfquery::Manager& m = *s.pManager;
    const std::vector<int> kinds = iOutputs == 0 ? std::vector<int>{OUT_DEPTH, OUT_ATTR_RGBA}
                                                 : std::vector<int>{OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE};
    surfquery::Object* pObj = nullptr;
    if (m.setOutputs(kinds) != 0 ||
        m.setInputBindings({{ATTR_TEXCOORD1, 1}, {ATTR_POSITION, 2}, {ATTR_TEXCOORD2, 3}, {ATTR_TEXCOORD3, 3}}) != 0 ||
        (iOutputs == 1 && m.loadGeometryPrograms() != 0) || m.createObject(&pObj) != 0)
        return s;
    const skinning::TubeBuffers& b = GetBuffers(iSize);
    pObj->setEncodeCallback([&b, bPoints](surfquery::Object&) { skinning::Draw(b, bPoints); });
    pObj->setQueryCallback([&b](surfquery::Object&) { skinning::Draw(b); });
    pObj->enableSinglePassDeform(bSingle);
    if (pObj->setPreVSDeform(skinning::SkinDeformation()) != 0 || pObj->setVertices(GetTube(iSize).pos) != 0 ||
        pObj->setTriangles(GetTube(iSize).tri) != 0)
        return s;
    m.setNearPlane(1.0f);
    m.setFarPlane(20.0f);
    s.pObj = pObj;
    return s;
}

// Args: outputs (0, 1), encode draws points (1) or triangles (0), the
// single-pass path (1), tube size (0, 1).
void BM_SkinnedQuery(benchmark::State& state)
{
    if (!sqtest::EnsureContext())
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    const int iSize = static_cast<int>(state.range(3));
    Setup& s = GetSetup(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0, iSize);
    if (s.pObj == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    LoadCamera();
    surfquery::Manager& m = *s.pManager;
    m.setRegion(kPickX, kPickY, kPickX, kPickY);
    const std::vector<std::vector<float>>& poses = GetPoses();
    surfquery::Results r;
    size_t i = 0;
    for (auto _ : state)
    {
        s.pObj->setDeformParameter("g_mBones", 16, skinning::kBones, poses[i++ % poses.size()].data());
        m.runQuery();
        m.getResults(r);
        benchmark::DoNotOptimize(r.target(0));
    }
    if (!(r.at(OUT_DEPTH, 0, kPickX, kPickY) > 0.0f))
        state.SkipWithError("the tube does not cover the queried pixel");
    state.counters["triangles"] = GetTube(iSize).Triangles();
}

// The skinned tube drawn once by the application's own program: the
// skinning deformation of examples/skinning applied to the vertices and
// transformed, under GL_RASTERIZER_DISCARD into a 1 x 1 framebuffer, a new
// pose uploaded before each draw. The vertex work drawing the skinned mesh
// costs whoever draws it.
void BM_SkinningWork(benchmark::State& state)
{
    if (!sqtest::EnsureContext())
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    static const GLuint prog = sqtest::BuildProgram(
        (std::string("#version 120\nstruct VSDEFORM { vec4 vPos; vec4 vTex1; vec4 vTex2; vec4 vTex3; };\n") +
         skinning::SkinDeformation() +
         "void main() {\n  VSDEFORM In;\n  In.vPos = gl_Vertex;\n  In.vTex1 = gl_MultiTexCoord1;\n"
         "  In.vTex2 = gl_MultiTexCoord2;\n  In.vTex3 = gl_MultiTexCoord3;\n"
         "  gl_Position = gl_ModelViewProjectionMatrix * vec4(fPreVSDeform(In).vPos.xyz, 1.0);\n}\n")
            .c_str(),
        "void main() { gl_FragColor = vec4(1.0); }\n");
    const GLint iBones = glGetUniformLocation(prog, "g_mBones");
    const int iSize = static_cast<int>(state.range(0));
    const skinning::TubeBuffers& b = GetBuffers(iSize);
    const std::vector<std::vector<float>>& poses = GetPoses();
    size_t i = 0;
    sqbench::TimeVertexWork(state, prog,
                            [&]
                            {
                                glUniformMatrix4fv(iBones, skinning::kBones, GL_FALSE,
                                                   poses[i++ % poses.size()].data());
                                skinning::Draw(b);
                            });
    state.counters["triangles"] = GetTube(iSize).Triangles();
}

// The vertex-work floor of bench_query, on the tube's buffers.
void BM_VertexFloor(benchmark::State& state)
{
    if (!sqtest::EnsureContext())
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    const int iSize = static_cast<int>(state.range(0));
    const skinning::TubeBuffers& b = GetBuffers(iSize);
    sqbench::TimeVertexFloor(state, [&b] { skinning::Draw(b); });
    state.counters["triangles"] = GetTube(iSize).Triangles();
}

BENCHMARK(BM_VertexFloor)->DenseRange(0, 1)->ArgName("size")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SkinningWork)->DenseRange(0, 1)->ArgName("size")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SkinnedQuery)
    ->Args({0, 1, 0, 0})
    ->Args({0, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({0, 1, 1, 0})
    ->Args({0, 1, 0, 1})
    ->Args({0, 1, 1, 1})
    ->ArgNames({"derived", "points", "single", "size"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
