// Test and benchmark harness: one real OpenGL context per process.
#ifndef SURFQUERY_TESTS_GL_CONTEXT_H
#define SURFQUERY_TESTS_GL_CONTEXT_H

namespace sqtest
{
/// Opens (once per process) a 600 x 600 double-buffered RGBA window with a
/// depth buffer at (0, 0) through freeglut, makes its context current and
/// initialises GLEW. Returns false when no display can be opened.
bool EnsureContext();
/// Puts the state a test may have changed back to the defaults that a fresh
/// context has: framebuffer 0, no program, viewport = window, identity
/// matrices, matrix mode GL_MODELVIEW, texture unit 0, no pending GL error.
void ResetState();
/// Side of the harness window.
constexpr int kWindowSize = 600;
} // namespace sqtest

#endif
