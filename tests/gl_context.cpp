// Test and benchmark harness: one real OpenGL context per process, from a
// freeglut window or from EGL without an X server.
#include "gl_context.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <cstdlib>
#include <cstring>
#include <string>

// UndefinedBehaviorSanitizer's options for every test and benchmark process
// (read only in a sanitizer build): a stack trace with each report, and the
// first report ends the process.
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

namespace sqtest
{
namespace
{
bool g_bOpen = false;
void DisplayNothing() {}

bool GlutWindow()
{
    const char* szDisplay = std::getenv("DISPLAY");
    if (szDisplay == nullptr || *szDisplay == '\0')
        return false;
    int argc = 1;
    char szName[] = "sqtest";
    char* argv[] = {szName, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kWindowSize, kWindowSize);
    glutInitWindowPosition(0, 0);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    if (glutCreateWindow("sqtest") <= 0)
        return false;
    glutDisplayFunc(DisplayNothing);
    std::string error;
    return InitGlewForCurrentContext(error);
}
} // namespace

CNoContextScope::CNoContextScope()
{
    if (GLXContext ctx = glXGetCurrentContext())
    {
        Display* pDisplay = glXGetCurrentDisplay();
        m_pDisplay = pDisplay;
        m_uDraw = glXGetCurrentDrawable();
        m_uRead = glXGetCurrentReadDrawable();
        m_pContext = ctx;
        m_bGlx = glXMakeCurrent(pDisplay, None, nullptr) == True;
        return;
    }
    if (EGLContext ctx = eglGetCurrentContext())
    {
        m_pDisplay = eglGetCurrentDisplay();
        m_pDrawSurface = eglGetCurrentSurface(EGL_DRAW);
        m_pReadSurface = eglGetCurrentSurface(EGL_READ);
        m_pContext = ctx;
        m_bEgl = eglMakeCurrent(m_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
}

CNoContextScope::~CNoContextScope()
{
    if (m_bGlx)
        glXMakeContextCurrent(static_cast<Display*>(m_pDisplay), m_uDraw, m_uRead, static_cast<GLXContext>(m_pContext));
    if (m_bEgl)
        eglMakeCurrent(m_pDisplay, m_pDrawSurface, m_pReadSurface, m_pContext);
}

bool MakeEglContextCurrent(GLPROFILE eProfile, int iMajor, int iMinor)
{
    std::string error;
    return OpenSurfacelessContext(kWindowSize, kWindowSize, eProfile, iMajor, iMinor, error) &&
           InitGlewForCurrentContext(error);
}

bool EnsureContext()
{
    if (g_bOpen)
        return true;
    const char* szKind = std::getenv("SQ_GL_CONTEXT");
    const bool bEgl = szKind != nullptr && std::strcmp(szKind, "egl") == 0;
    if (!(bEgl ? MakeEglContextCurrent(GLPROFILE::LEGACY, 0, 0) : GlutWindow()))
        return false;
    g_bOpen = true;
    ResetState();
    return true;
}

void ResetState()
{
    if (!g_bOpen)
        return; // no context: nothing to reset, and no GL entry point to call
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glUseProgramObjectARB(0);
    glViewport(0, 0, kWindowSize, kWindowSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE0);
    while (glGetError() != GL_NO_ERROR)
    {
    }
}
} // namespace sqtest
