// Test and benchmark harness: one real OpenGL context per process.
#ifndef SURFQUERY_TESTS_GL_CONTEXT_H
#define SURFQUERY_TESTS_GL_CONTEXT_H

#include "Headless.h"

namespace sqtest
{
/// Opens (once per process) the harness context, makes it current and
/// initialises GLEW. By default a 600 x 600 double-buffered RGBA window with
/// a depth buffer at (0, 0) through freeglut (needs an X display). With the
/// environment variable SQ_GL_CONTEXT=egl, an OpenGL compatibility-profile
/// EGL context on Mesa's surfaceless platform with a 600 x 600 pbuffer (RGBA,
/// depth): no X server is needed. Returns false when no context can be made.
bool EnsureContext();
/// Puts the state a test may have changed back to the defaults that a fresh
/// context has: framebuffer 0, no program, viewport = window, identity
/// matrices, matrix mode GL_MODELVIEW, texture unit 0, no pending GL error.
void ResetState();
/// Side of the harness window.
constexpr int kWindowSize = 600;

/// While alive, no OpenGL context is current on the calling thread: the
/// harness context (GLX or EGL, whichever is current) is released on
/// construction and made current again on destruction.
class CNoContextScope
{
public:
    CNoContextScope();
    ~CNoContextScope();
    CNoContextScope(const CNoContextScope&) = delete;
    CNoContextScope& operator=(const CNoContextScope&) = delete;
    /// True when a context was current and is now released.
    bool Released() const { return m_bGlx || m_bEgl; }

private:
    bool m_bGlx = false, m_bEgl = false;
    void* m_pDisplay = nullptr; // Display* or EGLDisplay
    unsigned long m_uDraw = 0, m_uRead = 0;
    void* m_pDrawSurface = nullptr; // EGLSurface
    void* m_pReadSurface = nullptr;
    void* m_pContext = nullptr; // GLXContext or EGLContext
};

/// Makes a new OpenGL context of the given profile and version current, on
/// EGL's surfaceless platform with a kWindowSize pbuffer, without any X
/// server, and loads GLEW's entry points for it (OpenSurfacelessContext of
/// support/Headless.h). Each call makes a new context. Returns
/// false when EGL cannot make such a context.
bool MakeEglContextCurrent(GLPROFILE eProfile, int iMajor, int iMinor);
} // namespace sqtest

#endif
