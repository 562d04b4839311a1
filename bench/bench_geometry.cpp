// Cost per vertex of the derived outputs on tori of 40 000, 160 000 and
// 655 360 vertices: all of them (the sub-passes the encode pass runs when
// every derived output is chosen), each sub-pass, the whole query and its
// encode pass, against the vertex-work floor of the same mesh (its
// triangles from buffer objects through a trivial shader under
// GL_RASTERIZER_DISCARD into a 1 x 1 framebuffer, one pixel read back).
// glFinish after every stage. Run from the directory holding the GLSL
// files.
#include "gl_context.h"
#include "gl_program.h"
#include "meshgen.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
// The tori: 400 x 100, 800 x 200 and 1280 x 512 grid points, and the
// 800 x 200 one again with noise along the normal of 0.05 of the mean edge
// (the fits' cost on noisy data beside the clean one).
const int kTori[4][2] = {{400, 100}, {800, 200}, {1280, 512}, {800, 200}};
const int kNoisyTorus = 3;

struct SCENE
{
    CIntManager* pMgr = nullptr;
    CIntObj* pObjects[4] = {};
    sqtest::MESH meshes[4];
};

// Draws the object's mesh from client arrays; the vertex index travels in
// texture set 1, the attribute bound to the index slot.
void DrawMesh(CIntObj* pObj)
{
    static std::vector<float> vIndex;
    if (static_cast<int>(vIndex.size()) < pObj->m_iNumVertices)
        for (int i = static_cast<int>(vIndex.size()); i < pObj->m_iNumVertices; ++i)
            vIndex.push_back(static_cast<float>(i));
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, pObj->m_pPositions);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, 0, vIndex.data());
    glDrawElements(GL_TRIANGLES, 3 * pObj->m_iNumTriangles, GL_UNSIGNED_INT, pObj->m_pTriangles);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_VERTEX_ARRAY);
}
void EncodeCallback(CIntObj* pObj, int)
{
    DrawMesh(pObj);
}
void QueryCallback(CIntObj* pObj, int, int)
{
    DrawMesh(pObj);
}

// An object of the manager for the mesh, identity pre-deformation.
CIntObj* MakeObject(CIntManager* pMgr, const sqtest::MESH& mesh)
{
    CIntObj* pObj = nullptr;
    if (pMgr->CreateObject(&pObj, nullptr, nullptr) != 0)
        return nullptr;
    pObj->SetEncodeCallback(EncodeCallback);
    pObj->SetQueryCallbacks(QueryCallback, nullptr);
    pObj->SetPreVSDeform(g_szIdentityPreVSDeform);
    pObj->SetVertices(mesh.vPos.data(), mesh.vUV.data(), nullptr, mesh.NumVertices());
    pObj->SetTriangles(mesh.vTri.data(), mesh.NumTriangles());
    pObj->EnableQuery(false);
    return pObj;
}

SCENE& Scene()
{
    static SCENE scene;
    if (scene.pMgr == nullptr && sqtest::EnsureContext())
    {
        scene.pMgr = new CIntManager();
        const int kinds[] = {OUT_DEPTH, OUT_TANGENTS, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3, LIST_END};
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, 0}};
        scene.pMgr->SetOutputs(kinds);
        scene.pMgr->SetInputBindings(bindings);
        if (scene.pMgr->LoadGeometryPrograms() != 0)
            std::fprintf(stderr, "%s\n", scene.pMgr->m_szGeometryLog ? scene.pMgr->m_szGeometryLog : "load failed");
        auto uv = [](const double* p, double* t)
        {
            t[0] = p[0];
            t[1] = p[1];
        };
        for (int k = 0; k < 4; ++k)
        {
            scene.meshes[k] = sqtest::MakeTorus(kTori[k][0], kTori[k][1], 2.0, 0.5);
            if (k == kNoisyTorus)
                sqtest::AddNormalNoise(scene.meshes[k], 0.05 * sqtest::MeanEdgeLength(scene.meshes[k]), 7u);
            sqtest::SetWrappedUV(scene.meshes[k], uv);
            scene.pObjects[k] = MakeObject(scene.pMgr, scene.meshes[k]);
        }
        // A 64 x 64 region at the window's centre under an orthographic view
        // of the meshes.
        sqtest::LoadOrthoView(3.0, scene.pMgr);
        scene.pMgr->SetRegion(268, 268, 331, 331);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
    }
    return scene;
}

CIntObj* SceneObject(benchmark::State& state, int iMesh)
{
    SCENE& scene = Scene();
    CIntObj* pObj = scene.pMgr == nullptr ? nullptr : scene.pObjects[iMesh];
    if (pObj == nullptr)
        state.SkipWithError("no OpenGL context or object");
    return pObj;
}

void SetPerVertex(benchmark::State& state, const CIntObj* pObj)
{
    state.counters["ns_per_vertex"] = benchmark::Counter(
        double(pObj->m_iNumVertices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["vertices"] = pObj->m_iNumVertices;
}

using PASS = void (CIntObj::*)();

void RunStage(benchmark::State& state, int iMesh, PASS pass)
{
    CIntObj* pObj = SceneObject(state, iMesh);
    if (pObj == nullptr)
        return;
    // Inputs of the later stages come from the earlier ones.
    pObj->FaceTBNPass();
    pObj->VertexTBNPass();
    pObj->Tensor2Pass();
    (pObj->*pass)();
    glFinish();
    for (auto _ : state)
    {
        (pObj->*pass)();
        glFinish();
    }
    SetPerVertex(state, pObj);
}

// Every derived output: the sub-passes the encode pass runs for them.
void BM_Derived(benchmark::State& state)
{
    CIntObj* pObj = SceneObject(state, static_cast<int>(state.range(0)));
    if (pObj == nullptr)
        return;
    pObj->DerivedPasses();
    glFinish();
    for (auto _ : state)
    {
        pObj->DerivedPasses();
        glFinish();
    }
    SetPerVertex(state, pObj);
}

// The vertex-work floor of the mesh: its triangles from buffer objects
// through a trivial shader under rasteriser discard into a 1 x 1
// framebuffer, one pixel read back.
void BM_VertexFloor(benchmark::State& state)
{
    CIntObj* pObj = SceneObject(state, static_cast<int>(state.range(0)));
    if (pObj == nullptr)
        return;
    const sqtest::MESH& mesh = Scene().meshes[state.range(0)];
    static GLuint prog = sqtest::BuildProgram("void main() { gl_Position = ftransform(); }\n",
                                              "void main() { gl_FragColor = vec4(1.0); }\n");
    GLuint buffers[2], fb = 0, target = 0;
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, mesh.vPos.size() * sizeof(float), mesh.vPos.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.vTri.size() * sizeof(int), mesh.vTri.data(), GL_STATIC_DRAW);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffersEXT(1, &fb);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    unsigned char px[4];
    for (auto _ : state)
    {
        glViewport(0, 0, 1, 1);
        glUseProgram(prog);
        glEnable(GL_RASTERIZER_DISCARD);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.vTri.size()), GL_UNSIGNED_INT, nullptr);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_RASTERIZER_DISCARD);
        glUseProgram(0);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        benchmark::DoNotOptimize(px[0]);
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &fb);
    glDeleteTextures(1, &target);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    SetPerVertex(state, pObj);
}

// One whole query (RunQuery) with only this object enabled, its encode pass
// alone, or its encode and query passes as RunQuery runs them.
enum class QUERYSTAGE
{
    WholeQuery,
    EncodePass,
};

void RunQueryStage(benchmark::State& state, QUERYSTAGE eStage)
{
    const int iMesh = static_cast<int>(state.range(0));
    CIntObj* pObj = SceneObject(state, iMesh);
    if (pObj == nullptr)
        return;
    SCENE& scene = Scene();
    pObj->EnableQuery(true);
    for (CIntObj* pOther : scene.pObjects)
        pOther->EnablePreVSDeform(pOther == pObj);
    for (auto _ : state)
    {
        if (eStage == QUERYSTAGE::WholeQuery)
            scene.pMgr->RunQuery();
        else
            pObj->EncodePass();
        glFinish();
    }
    pObj->EnableQuery(false);
    for (CIntObj* pOther : scene.pObjects)
        pOther->EnablePreVSDeform(true);
    SetPerVertex(state, pObj);
}
} // namespace

#define SQ_STAGE(name, pass)                                                                                           \
    BENCHMARK_CAPTURE(RunStage, torus160k_##name, 1, &CIntObj::pass)->Unit(benchmark::kMillisecond)->UseRealTime();

SQ_STAGE(FaceTBN, FaceTBNPass)
SQ_STAGE(VertexTBN, VertexTBNPass)
SQ_STAGE(FaceNormal, FaceNormalPass)
SQ_STAGE(VertexNormal, VertexNormalPass)
SQ_STAGE(Tensor2, Tensor2Pass)
SQ_STAGE(Tensor3, Tensor3Pass)
BENCHMARK(BM_Derived)->DenseRange(0, kNoisyTorus)->ArgName("torus")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VertexFloor)->DenseRange(0, 2)->ArgName("torus")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RunQueryStage, WholeQuery, QUERYSTAGE::WholeQuery)
    ->Arg(1)
    ->ArgName("torus")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RunQueryStage, EncodePass, QUERYSTAGE::EncodePass)
    ->Arg(1)
    ->ArgName("torus")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
