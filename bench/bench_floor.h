// Shared by the query benchmarks: a plain framebuffer, the vertex work of a
// mesh's draw through a program of the benchmark's with rasterisation
// discarded (into a 1 x 1 framebuffer, one pixel read back), and the
// vertex-work floor (the same through a trivial shader).
#ifndef SURFQUERY_BENCH_FLOOR_H
#define SURFQUERY_BENCH_FLOOR_H

#include "bench_grid.h"
#include "gl_context.h"
#include "gl_program.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

namespace sqbench
{
/// A framebuffer of side w with an RGBA8 colour and a 24-bit depth buffer.
inline GLuint MakeFramebuffer(int w)
{
    GLuint fb = 0, rb[2] = {0, 0};
    glGenFramebuffersEXT(1, &fb);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    glGenRenderbuffersEXT(2, rb);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb[0]);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, w, w);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, rb[0]);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb[1]);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, w);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, rb[1]);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return fb;
}

/// Times the vertex work of fnDraw (which draws the mesh once) through
/// program uProgram under GL_RASTERIZER_DISCARD into a 1 x 1 framebuffer,
/// one pixel read back; fnDraw may set uProgram's uniforms first.
template <typename Draw> void TimeVertexWork(benchmark::State& state, GLuint uProgram, Draw fnDraw)
{
    static const GLuint fb = MakeFramebuffer(1);
    LoadCamera();
    unsigned char px[4];
    for (auto _ : state)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
        glViewport(0, 0, 1, 1);
        glUseProgram(uProgram);
        glEnable(GL_RASTERIZER_DISCARD);
        fnDraw();
        glDisable(GL_RASTERIZER_DISCARD);
        glUseProgram(0);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glViewport(0, 0, sqtest::kWindowSize, sqtest::kWindowSize);
        benchmark::DoNotOptimize(px[0]);
    }
}

/// Times the vertex-work floor of fnDraw (which draws the mesh once): its
/// vertex work through a trivial shader.
template <typename Draw> void TimeVertexFloor(benchmark::State& state, Draw fnDraw)
{
    static const GLuint prog = sqtest::BuildProgram("void main() { gl_Position = ftransform(); }\n",
                                                    "void main() { gl_FragColor = vec4(1.0); }\n");
    TimeVertexWork(state, prog, fnDraw);
}
} // namespace sqbench

#endif
