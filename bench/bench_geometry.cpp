// Cost per vertex of one query with every derived output on a 160 000-vertex
// torus and a 655 362-vertex icosphere: the whole query, its encode pass,
// each derived sub-pass and the query pass (glFinish after every stage).
// Run from the directory holding the GLSL files.
#include "gl_context.h"
#include "meshgen.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

// The benchmark target is built from bench_*.cpp alone; the test mesh
// helper comes in as source.
#include "meshgen.cpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
struct SCENE
{
    CIntManager* pMgr = nullptr;
    CIntObj* pTorus = nullptr;
    CIntObj* pSphere = nullptr;
    sqtest::MESH torus, sphere;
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
        scene.torus = sqtest::MakeTorus(800, 200, 2.0, 0.5);
        scene.sphere = sqtest::MakeIcosphere(8);
        auto uv = [](const double* p, double* t)
        {
            t[0] = p[0];
            t[1] = p[1];
        };
        sqtest::SetWrappedUV(scene.torus, uv);
        sqtest::SetWrappedUV(scene.sphere, uv);
        scene.pTorus = MakeObject(scene.pMgr, scene.torus);
        scene.pSphere = MakeObject(scene.pMgr, scene.sphere);
        // A 64 x 64 region at the window's centre under an orthographic view
        // of both meshes.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3.0, 3.0, -3.0, 3.0, 1.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -5.0f);
        scene.pMgr->SetNearPlane(1.0f);
        scene.pMgr->SetFarPlane(10.0f);
        scene.pMgr->SetRegion(268, 268, 331, 331);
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
    if (pObj == nullptr)
    {
        state.SkipWithError("object not made");
        return;
    }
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

// One whole query (RunQuery) with only this object enabled, its encode pass
// alone, or its encode and query passes as RunQuery runs them.
enum class QUERYSTAGE
{
    WholeQuery,
    EncodePass,
};

void RunQueryStage(benchmark::State& state, bool bSphere, QUERYSTAGE eStage)
{
    SCENE& scene = Scene();
    CIntObj* pObj = scene.pMgr == nullptr ? nullptr : (bSphere ? scene.pSphere : scene.pTorus);
    if (pObj == nullptr)
    {
        state.SkipWithError("no OpenGL context or object");
        return;
    }
    CIntObj* pOther = bSphere ? scene.pTorus : scene.pSphere;
    pObj->EnableQuery(true);
    pObj->EnablePreVSDeform(true);
    pOther->EnablePreVSDeform(false);
    for (auto _ : state)
    {
        if (eStage == QUERYSTAGE::WholeQuery)
            scene.pMgr->RunQuery();
        else
            pObj->EncodePass();
        glFinish();
    }
    pObj->EnableQuery(false);
    pOther->EnablePreVSDeform(true);
    state.counters["ns_per_vertex"] = benchmark::Counter(
        double(pObj->m_iNumVertices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

#define SQ_STAGE(name, pass)                                                                                           \
    BENCHMARK_CAPTURE(RunStage, torus160k_##name, false, &CIntObj::pass)                                               \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime();                                                                                               \
    BENCHMARK_CAPTURE(RunStage, sphere655k_##name, true, &CIntObj::pass)->Unit(benchmark::kMillisecond)->UseRealTime();

SQ_STAGE(FaceTBN, FaceTBNPass)
SQ_STAGE(VertexTBN, VertexTBNPass)
SQ_STAGE(FaceNormal, FaceNormalPass)
SQ_STAGE(VertexNormal, VertexNormalPass)
SQ_STAGE(Tensor2, Tensor2Pass)
SQ_STAGE(Tensor3, Tensor3Pass)
BENCHMARK_CAPTURE(RunQueryStage, torus160k_WholeQuery, false, QUERYSTAGE::WholeQuery)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RunQueryStage, sphere655k_WholeQuery, true, QUERYSTAGE::WholeQuery)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RunQueryStage, torus160k_EncodePass, false, QUERYSTAGE::EncodePass)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RunQueryStage, sphere655k_EncodePass, true, QUERYSTAGE::EncodePass)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
