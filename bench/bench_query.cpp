// Query cost on large meshes drawn from vertex buffer objects, indexed or as
// triangle soups: RunQuery then GetResults for 1 x 1 and 32 x 32 regions,
// undeformed (from the position map, or on the single-pass path) and with an
// identity pre-deformation (two passes, or the single-pass path), against
// colour-ID picking of the same mesh (a full 600 x 600 id render with depth,
// one pixel read back) and the vertex-work floor (the same buffers through a
// trivial shader under GL_RASTERIZER_DISCARD into a 1 x 1 framebuffer, one
// pixel read back), also with each position fetched from a position map as
// the undeformed query does (the fetch floor). Then picks of an unchanged
// deformed mesh with derived outputs, with and without the encode cache.
#include "bench_floor.h"
#include "bench_grid.h"
#include "gl_context.h"
#include "gl_program.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kW = sqtest::kWindowSize;
using sqbench::DrawMesh;
using sqbench::g_pDrawn;
using sqbench::LoadCamera;
using sqbench::Mesh;

// The soup of a mesh: every triangle's three corners one after another
// (the vertex's own index still on texture set 1), drawn with glDrawArrays.
struct Soup
{
    GLuint uBuffer = 0;
    int iCorners = 0;
};
bool g_bSoup = false; // the callbacks draw the soup of g_pDrawn

const Soup& GetSoup(const Mesh& m)
{
    static std::map<const Mesh*, Soup> soups;
    auto it = soups.find(&m);
    if (it != soups.end())
        return it->second;
    std::vector<float> vertices(static_cast<size_t>(m.iVertices) * 8);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m.uVertexBuffer);
    glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, vertices.size() * sizeof(float), vertices.data());
    std::vector<float> corners;
    corners.reserve(m.tri.size() * 8);
    for (int v : m.tri)
        corners.insert(corners.end(), vertices.begin() + 8 * v, vertices.begin() + 8 * v + 8);
    Soup& s = soups[&m];
    s.iCorners = m.iIndices;
    glGenBuffersARB(1, &s.uBuffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, s.uBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, corners.size() * sizeof(float), corners.data(), GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return s;
}

void DrawSoup(const Soup& s)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    sqbench::PointAttributesAt(s.uBuffer);
    glDrawArrays(GL_TRIANGLES, 0, s.iCorners);
    glClientActiveTexture(GL_TEXTURE0);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glPopClientAttrib();
}

void DrawDrawn()
{
    if (g_bSoup)
        DrawSoup(GetSoup(*g_pDrawn));
    else
        DrawMesh(*g_pDrawn);
}
void EncodeCallback(CIntObj*, int)
{
    DrawDrawn();
}
void QueryCallback(CIntObj*, int, int)
{
    DrawDrawn();
}

// Draws every vertex once as a point: an encode callback may do this
// instead of drawing the triangles, which the pass rasterises as points
// (each vertex once per triangle).
void DrawVertices(const Mesh& m)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m.uVertexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 8 * sizeof(float), reinterpret_cast<const void*>(0));
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, 8 * sizeof(float), reinterpret_cast<const void*>(7 * sizeof(float)));
    glDrawArrays(GL_POINTS, 0, m.iVertices);
    glClientActiveTexture(GL_TEXTURE0);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glPopClientAttrib();
}

void EncodePointsCallback(CIntObj*, int)
{
    DrawVertices(*g_pDrawn);
}

// Grid sides for about 10 000, 100 000 and 1 000 000 triangles, and for
// 100 000 vertices.
const int kSides[4] = {71, 224, 707, 316};

const Mesh& GetMesh(int iSize)
{
    return sqbench::CachedGrid(kSides[iSize]);
}

// One manager per (mesh, deformed) pair, with outputs depth and rgba in one
// target group, built once.
struct QuerySetup
{
    std::unique_ptr<CIntManager> pMan;
    CIntObj* pObj = nullptr;
};

// iDeform: 0 none; 1 identity pre-deformation, the encode callback draws
// the triangles; 2 the same, the encode callback draws each vertex once; 3
// identity pre-deformation on the single-pass path; 4 none, on the
// single-pass path (the identity applied to the callback's positions).
QuerySetup& GetSetup(int iSize, int iDeform)
{
    static std::map<int, QuerySetup> setups;
    const int key = iSize * 5 + iDeform;
    const bool bDeform = iDeform != 0 && iDeform != 4;
    auto it = setups.find(key);
    if (it != setups.end())
        return it->second;
    QuerySetup& s = setups[key];
    const Mesh& mesh = GetMesh(iSize);
    LoadCamera();
    s.pMan = std::make_unique<CIntManager>();
    const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, LIST_END}};
    if (s.pMan->SetOutputs(kinds) != 0 || s.pMan->SetInputBindings(bindings) != 0 ||
        s.pMan->CreateObject(&s.pObj, nullptr, nullptr) != 0)
        return s;
    s.pObj->SetEncodeCallback(iDeform == 2 ? EncodePointsCallback : EncodeCallback);
    s.pObj->SetQueryCallbacks(QueryCallback, nullptr);
    if (bDeform && s.pObj->SetPreVSDeform(g_szIdentityPreVSDeform) != 0)
        s.pObj = nullptr;
    if (s.pObj != nullptr)
        s.pObj->EnableSinglePassDeform(iDeform >= 3);
    if (s.pObj != nullptr && (s.pObj->SetVertices(mesh.pos.data(), nullptr, nullptr, mesh.iVertices) != 0 ||
                              s.pObj->SetTriangles(mesh.tri.data(), mesh.iIndices / 3) != 0))
        s.pObj = nullptr;
    s.pMan->SetNearPlane(1.0f);
    s.pMan->SetFarPlane(20.0f);
    return s;
}

// Times RunQuery then GetResults of a region of iPixels pixels; returns the
// last results, one array per target.
std::vector<std::vector<float>> TimeQueries(benchmark::State& state, CIntManager& man, int iPixels)
{
    std::vector<std::vector<float>> buffers(man.m_iNumTargets, std::vector<float>(4 * iPixels));
    std::vector<float*> ptrs;
    for (auto& b : buffers)
        ptrs.push_back(b.data());
    for (auto _ : state)
    {
        man.RunQuery();
        man.GetResults(ptrs.data());
        benchmark::DoNotOptimize(buffers[0][0]);
    }
    return buffers;
}

// Args: mesh size (0, 1, 2), region side, pre-deformation (0 to 4), soup.
void BM_Query(benchmark::State& state)
{
    const int iSize = static_cast<int>(state.range(0)), iSide = static_cast<int>(state.range(1));
    QuerySetup& s = GetSetup(iSize, static_cast<int>(state.range(2)));
    if (s.pObj == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    g_pDrawn = &GetMesh(iSize);
    g_bSoup = state.range(3) != 0;
    LoadCamera();
    s.pMan->SetRegion(300 - iSide / 2, 300 - iSide / 2, 300 - iSide / 2 + iSide - 1, 300 - iSide / 2 + iSide - 1);
    const std::vector<std::vector<float>> buffers = TimeQueries(state, *s.pMan, iSide * iSide);
    g_bSoup = false;
    if (buffers[1][3] == 0.0f)
        state.SkipWithError("the mesh does not cover the queried pixel");
    state.counters["triangles"] = 2.0 * kSides[iSize] * kSides[iSize];
}

// A pick of the unchanged 100 000-vertex grid under an identity
// pre-deformation, the encode callback drawing each vertex once. Mode: 0
// undeformed, depth only, 1 x 1 (the reference); 1 depth, normal and
// curvature, 1 x 1, encode cache on; 2 the same without the cache; 3 the
// whole 600 x 600 window with every derived output, cache on; 4 the same
// without the cache.
struct CachedSetup
{
    std::unique_ptr<CIntManager> pMan;
    CIntObj* pObj = nullptr;
};

CachedSetup& GetCachedSetup(int iMode)
{
    static std::map<int, CachedSetup> setups;
    auto it = setups.find(iMode);
    if (it != setups.end())
        return it->second;
    CachedSetup& s = setups[iMode];
    const Mesh& mesh = GetMesh(3);
    LoadCamera();
    s.pMan = std::make_unique<CIntManager>();
    const int kDepth[] = {OUT_DEPTH, LIST_END};
    const int kPick[] = {OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, LIST_END};
    const int kAll[] = {OUT_DEPTH, OUT_NORMAL, OUT_TANGENTS, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3, LIST_END};
    const int* piKinds = iMode == 0 ? kDepth : (iMode < 3 ? kPick : kAll);
    const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, LIST_END}};
    if (s.pMan->SetOutputs(piKinds) != 0 || s.pMan->SetInputBindings(bindings) != 0 ||
        s.pMan->CreateObject(&s.pObj, nullptr, nullptr) != 0)
        return s;
    s.pObj->SetEncodeCallback(EncodePointsCallback);
    s.pObj->SetQueryCallbacks(QueryCallback, nullptr);
    s.pObj->EnableEncodeCache(iMode == 1 || iMode == 3);
    if ((iMode != 0 && s.pObj->SetPreVSDeform(g_szIdentityPreVSDeform) != 0) ||
        s.pObj->SetVertices(mesh.pos.data(), nullptr, nullptr, mesh.iVertices) != 0 ||
        s.pObj->SetTriangles(mesh.tri.data(), mesh.iIndices / 3) != 0)
        s.pObj = nullptr;
    s.pMan->SetNearPlane(1.0f);
    s.pMan->SetFarPlane(20.0f);
    return s;
}

void BM_CachedPick(benchmark::State& state)
{
    const int iMode = static_cast<int>(state.range(0));
    CachedSetup& s = GetCachedSetup(iMode);
    if (s.pObj == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    g_pDrawn = &GetMesh(3);
    LoadCamera();
    if (iMode >= 3)
        s.pMan->SetRegion(0, 0, kW - 1, kW - 1);
    else
        s.pMan->SetRegion(300, 300, 300, 300);
    const int iPixels = iMode >= 3 ? kW * kW : 1;
    TimeQueries(state, *s.pMan, iPixels);
    state.counters["vertices"] = GetMesh(3).iVertices;
}

using sqbench::MakeFramebuffer;
using sqtest::BuildProgram;

// Colour-ID picking: every triangle's id as its colour, the whole window
// rendered with depth, the pixel under the pointer read back.
void BM_ColourIdPick(benchmark::State& state)
{
    const Mesh& mesh = GetMesh(static_cast<int>(state.range(0)));
    static GLuint prog = BuildProgram(
        "#version 150 compatibility\nvoid main() { gl_Position = ftransform(); }\n",
        "#version 150 compatibility\nvoid main() {\n"
        "  int id = gl_PrimitiveID + 1;\n"
        "  gl_FragColor = vec4(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255), 255.0) / 255.0;\n"
        "}\n");
    static GLuint fb = MakeFramebuffer(kW);
    LoadCamera();
    unsigned char px[4] = {0, 0, 0, 0};
    for (auto _ : state)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(prog);
        DrawMesh(mesh);
        glUseProgram(0);
        glReadPixels(300, 299, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        benchmark::DoNotOptimize(px[0]);
    }
    glDisable(GL_DEPTH_TEST);
    if (px[3] == 0)
        state.SkipWithError("no triangle under the pixel");
    state.counters["triangles"] = mesh.iIndices / 3.0;
}

// The vertex-work floor: the same draw through a trivial shader with
// rasterisation discarded, into a 1 x 1 framebuffer, one pixel read back.
// Args: mesh size (0, 1, 2), soup.
void BM_VertexFloor(benchmark::State& state)
{
    const Mesh& mesh = GetMesh(static_cast<int>(state.range(0)));
    if (state.range(1) != 0)
    {
        const Soup& soup = GetSoup(mesh);
        sqbench::TimeVertexFloor(state, [&soup] { DrawSoup(soup); });
    }
    else
        sqbench::TimeVertexFloor(state, [&mesh] { DrawMesh(mesh); });
    state.counters["triangles"] = mesh.iIndices / 3.0;
}

// A map of the mesh's positions for the fetch floor: RGBA32F, side the
// smallest power of two whose square holds every vertex, vertex i at column
// i mod side, row i / side, w = 1 (sqtest::MakeMap's layout and state).
// *piSide: the side.
GLuint MakePositionMap(const Mesh& m, int* piSide)
{
    int S = 1;
    while (static_cast<long>(S) * S < m.iVertices)
        S *= 2;
    std::vector<float> xyzw;
    xyzw.reserve(static_cast<size_t>(m.iVertices) * 4);
    for (int v = 0; v < m.iVertices; ++v)
        xyzw.insert(xyzw.end(), {m.pos[3 * v], m.pos[3 * v + 1], m.pos[3 * v + 2], 1.0f});
    const GLuint uMap = sqtest::MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, &xyzw);
    glBindTexture(GL_TEXTURE_2D, 0);
    *piSide = S;
    return uMap;
}

// The fetch floor, the vertex work of the position fetch: the vertex-work
// floor with each vertex's position read from a position map at its index
// (texture set 1, rounded and addressed as the query programs do) instead
// of taken from the vertex array. With nothing else to do, the vertex stage
// waits on the read, which the query's other vertex work overlaps: on
// llvmpipe this is no lower bound for the undeformed query. Args: mesh size
// (0, 1, 2), soup.
void BM_FetchFloor(benchmark::State& state)
{
    const Mesh& mesh = GetMesh(static_cast<int>(state.range(0)));
    static std::string log;
    static const GLuint prog =
        sqtest::BuildProgram("uniform sampler2D s0;\n"
                             "uniform float g_fSide;\n"
                             "void main() {\n"
                             "  float fI = floor(gl_MultiTexCoord1.x) + step(0.5, fract(gl_MultiTexCoord1.x));\n"
                             "  float fQ = fI * (1.0 / g_fSide);\n"
                             "  vec2 vUV = (vec2(fract(fQ) * g_fSide, floor(fQ)) + 0.5) * (1.0 / g_fSide);\n"
                             "  gl_Position = gl_ModelViewProjectionMatrix * vec4(texture2D(s0, vUV).xyz, 1.0);\n"
                             "}\n",
                             "void main() { gl_FragColor = vec4(1.0); }\n", &log);
    if (!log.empty())
    {
        state.SkipWithError(log.c_str());
        return;
    }
    static std::map<const Mesh*, std::pair<GLuint, int>> maps;
    auto it = maps.find(&mesh);
    if (it == maps.end())
    {
        int iSide = 0;
        const GLuint uMap = MakePositionMap(mesh, &iSide);
        it = maps.emplace(&mesh, std::make_pair(uMap, iSide)).first;
    }
    const GLuint uMap = it->second.first;
    const float fSide = static_cast<float>(it->second.second);
    const GLint iSide = glGetUniformLocation(prog, "g_fSide");
    const bool bSoup = state.range(1) != 0;
    const Soup* pSoup = bSoup ? &GetSoup(mesh) : nullptr;
    sqbench::TimeVertexWork(state, prog,
                            [&]
                            {
                                glUniform1f(iSide, fSide);
                                glActiveTexture(GL_TEXTURE0);
                                glBindTexture(GL_TEXTURE_2D, uMap);
                                if (pSoup != nullptr)
                                    DrawSoup(*pSoup);
                                else
                                    DrawMesh(mesh);
                                glBindTexture(GL_TEXTURE_2D, 0);
                            });
    state.counters["triangles"] = mesh.iIndices / 3.0;
}

void QueryArgs(benchmark::internal::Benchmark* b)
{
    for (int iSize = 0; iSize < 3; ++iSize)
        for (int iDeform = 0; iDeform < 5; ++iDeform)
            for (int iSide : {1, 32})
                b->Args({iSize, iSide, iDeform, 0});
    // Soups: the 1 x 1 pick of the larger meshes.
    for (int iSize = 1; iSize < 3; ++iSize)
        for (int iDeform : {0, 1, 3, 4})
            b->Args({iSize, 1, iDeform, 1});
}
void FloorArgs(benchmark::internal::Benchmark* b)
{
    for (int iSize = 0; iSize < 3; ++iSize)
        b->Args({iSize, 0});
    for (int iSize = 1; iSize < 3; ++iSize)
        b->Args({iSize, 1});
}
BENCHMARK(BM_Query)
    ->Apply(QueryArgs)
    ->ArgNames({"mesh", "side", "deform", "soup"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ColourIdPick)->DenseRange(0, 2)->ArgName("mesh")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VertexFloor)->Apply(FloorArgs)->ArgNames({"mesh", "soup"})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchFloor)->Apply(FloorArgs)->ArgNames({"mesh", "soup"})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CachedPick)->DenseRange(0, 4)->ArgName("mode")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (!sqtest::EnsureContext())
    {
        std::fprintf(stderr, "bench_query: no X display (run under Xvfb)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
