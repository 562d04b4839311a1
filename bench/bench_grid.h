// Benchmark scenes: a k x k grid of quads in vertex buffer objects, its
// draw call and callbacks, and the camera, shared by the query benchmarks.
#ifndef SURFQUERY_BENCH_GRID_H
#define SURFQUERY_BENCH_GRID_H

#include "gl_context.h"
#include "meshgen.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace sqbench
{
// A k x k grid of quads (2 k^2 triangles) spanning -2.5 .. 2.5 at z = 0 in
// buffer objects: positions, rgba on texture set 0, the vertex index on set 1.
struct Mesh
{
    int k = 0, iVertices = 0, iIndices = 0;
    GLuint uVertexBuffer = 0, uIndexBuffer = 0;
    std::vector<float> pos;
    std::vector<int> tri;
};

inline Mesh MakeGrid(int k)
{
    const sqtest::MESH grid = sqtest::MakeGrid(k, 2.5f);
    Mesh m;
    m.k = k;
    m.iVertices = grid.NumVertices();
    m.pos = grid.vPos;
    m.tri = grid.vTri;
    std::vector<float> interleaved;
    interleaved.reserve(static_cast<size_t>(m.iVertices) * 8);
    for (int v = 0; v < m.iVertices; ++v)
        interleaved.insert(interleaved.end(), {grid.vPos[3 * v], grid.vPos[3 * v + 1], 0.0f, grid.vUV[2 * v],
                                               grid.vUV[2 * v + 1], 0.5f, 1.0f, static_cast<float>(v)});
    m.iIndices = static_cast<int>(m.tri.size());
    glGenBuffersARB(1, &m.uVertexBuffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m.uVertexBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, interleaved.size() * sizeof(float), interleaved.data(), GL_STATIC_DRAW_ARB);
    glGenBuffersARB(1, &m.uIndexBuffer);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m.uIndexBuffer);
    glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m.tri.size() * sizeof(int), m.tri.data(), GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    return m;
}

/// Points the vertex, texture set 0 and texture set 1 arrays at the
/// interleaved vertices of uBuffer (8 floats each: position, rgba, index),
/// leaves the buffer bound and texture set 1 the client-active one.
inline void PointAttributesAt(GLuint uBuffer)
{
    const GLsizei kStride = 8 * sizeof(float);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, uBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, kStride, reinterpret_cast<const void*>(0));
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, kStride, reinterpret_cast<const void*>(7 * sizeof(float)));
}

inline void DrawMesh(const Mesh& m)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    PointAttributesAt(m.uVertexBuffer);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m.uIndexBuffer);
    glDrawElements(GL_TRIANGLES, m.iIndices, GL_UNSIGNED_INT, nullptr);
    glClientActiveTexture(GL_TEXTURE0);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glPopClientAttrib();
}

/// The grid of side k, made on first use and kept for the process.
inline const Mesh& CachedGrid(int k)
{
    static std::map<int, Mesh> meshes;
    auto it = meshes.find(k);
    if (it == meshes.end())
        it = meshes.emplace(k, MakeGrid(k)).first;
    return it->second;
}

/// The timed loop of a query benchmark: sets man's region to the iSide x
/// iSide square whose top-left pixel is (300 - iSide / 2, 300 - iSide / 2),
/// then times RunQuery and GetResults into buffers (one per target, sized
/// here).
inline void TimeQueries(benchmark::State& state, CIntManager& man, int iSide, std::vector<std::vector<float>>* pBuffers)
{
    const int x0 = 300 - iSide / 2, y0 = 300 - iSide / 2;
    man.SetRegion(x0, y0, x0 + iSide - 1, y0 + iSide - 1);
    pBuffers->assign(man.m_iNumTargets, std::vector<float>(4 * iSide * iSide));
    std::vector<float*> ptrs;
    for (auto& b : *pBuffers)
        ptrs.push_back(b.data());
    for (auto _ : state)
    {
        man.RunQuery();
        man.GetResults(ptrs.data());
        benchmark::DoNotOptimize((*pBuffers)[0][0]);
    }
}

/// The mesh the callbacks draw.
inline const Mesh* g_pDrawn = nullptr;
inline void QueryCallback(CIntObj*, int, int)
{
    DrawMesh(*g_pDrawn);
}
inline void EncodeCallback(CIntObj*, int)
{
    DrawMesh(*g_pDrawn);
}

/// The window's viewport and a 60-degree perspective from (0, 0, 5) at the
/// origin, near 1, far 20.
inline void LoadCamera()
{
    const int kW = sqtest::kWindowSize;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, kW, kW);
    sqtest::LoadPerspectiveView();
}
} // namespace sqbench

#endif
