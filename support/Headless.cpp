// An EGL context on the surfaceless platform (no X server), and
// GLEW for whatever context is current.
#include "Headless.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace
{
// Makes an OpenGL context through EGL without a window system and loads GLEW's function pointers
// for whichever context is current. Opening a context goes from the display, initialised once and
// kept in a static, to a pbuffer configuration, then to the surface and context that are made
// current together. GLEW comes second, because it needs a current context. Failures come back as
// false with a sentence in szError.
EGLDisplay SurfacelessDisplay()
{
    static EGLDisplay s_Display = EGL_NO_DISPLAY;
    if (s_Display != EGL_NO_DISPLAY)
        return s_Display;
    const auto pfnGetPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = pfnGetPlatformDisplay
                             ? pfnGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    EGLint iMajor = 0, iMinor = 0;
    // EGL starts with OpenGL ES as the bound API, so desktop OpenGL must be bound before a context
    // is created. When one of these steps fails s_Display stays EGL_NO_DISPLAY, and the next call
    // tries again from the start.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &iMajor, &iMinor) || !eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_DISPLAY;
    return s_Display = display;
}

// The attribute list of eglCreateContext for the profile and version.
void ContextAttributes(GLPROFILE eProfile, int iMajor, int iMinor, EGLint* pAttribs)
{
    // At most seven entries are written: four for the version, two for the flag or the profile,
    // and the terminator. The caller's array must have room for them.
    int n = 0;
    if (eProfile != GLPROFILE::LEGACY)
    {
        pAttribs[n++] = EGL_CONTEXT_MAJOR_VERSION;
        pAttribs[n++] = iMajor;
        pAttribs[n++] = EGL_CONTEXT_MINOR_VERSION;
        pAttribs[n++] = iMinor;
    }
    if (eProfile == GLPROFILE::FORWARD_COMPATIBLE)
    {
        pAttribs[n++] = EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE;
        pAttribs[n++] = EGL_TRUE;
    }
    else if ((eProfile == GLPROFILE::CORE || eProfile == GLPROFILE::COMPATIBILITY) && iMajor * 10 + iMinor >= 32)
    {
        // Profiles exist from OpenGL 3.2 on, so the mask is left out below that: 3.2 gives 32 and
        // passes, 3.1 gives 31 and asks for the version alone.
        pAttribs[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
        pAttribs[n++] = eProfile == GLPROFILE::CORE ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                    : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT;
    }
    // EGL reads the list up to this entry; for LEGACY it is the only one, which asks for no
    // version and no profile.
    pAttribs[n] = EGL_NONE;
}
} // namespace

bool OpenSurfacelessContext(int iWidth, int iHeight, GLPROFILE eProfile, int iMajor, int iMinor, std::string& szError)
{
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return szError = "no display, and EGL offers no surfaceless OpenGL platform", false;
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint iConfigs = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count must be tested as well as
    // the return value.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &iConfigs) || iConfigs < 1)
        return szError = "EGL: no RGBA8 pbuffer configuration with a depth buffer", false;
    const EGLint pbufferAttribs[] = {EGL_WIDTH, iWidth, EGL_HEIGHT, iHeight, EGL_NONE};
    EGLint contextAttribs[9];
    ContextAttributes(eProfile, iMajor, iMinor, contextAttribs);
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return szError = "EGL: no such OpenGL context with a " + std::to_string(iWidth) + " x " +
                         std::to_string(iHeight) + " pbuffer",
               false;
    return true;
}

bool InitGlewForCurrentContext(std::string& szError)
{
    // glewInit reads this flag, so it has to be set first; it makes GLEW fetch entry points the
    // driver does not advertise in its extension string.
    glewExperimental = GL_TRUE;
    const GLenum eGlew = glewInit();
    // The missing GLX display is forgiven only if glGetString answers, which shows that a context
    // really is current.
    if (eGlew == GLEW_OK || (eGlew == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) != nullptr))
        return true;
    szError = std::string("GLEW: ") + reinterpret_cast<const char*>(glewGetErrorString(eGlew));
    return false;
}
