// An OpenGL context without a display, and GLEW for any context: shared by
// the test harness (tests/gl_context.cpp), the benchmarks, the fuzzers and
// meshprobe, and installed with none of them.
#ifndef SURFQUERY_SUPPORT_HEADLESS_H
#define SURFQUERY_SUPPORT_HEADLESS_H

#include <string>

/// The kinds of context OpenSurfacelessContext makes.
enum class GLPROFILE
{
    LEGACY,            ///< no profile asked for: Mesa gives the compatibility profile
    COMPATIBILITY,     ///< the compatibility profile of version iMajor.iMinor
    CORE,              ///< the core profile of version iMajor.iMinor
    FORWARD_COMPATIBLE ///< a forward-compatible context of version iMajor.iMinor
};

/// Makes a new OpenGL context current without any X server: EGL on Mesa's
/// surfaceless platform, drawing into an iWidth x iHeight pbuffer with RGBA8
/// colour and a 24-bit depth buffer, read back like a window's back buffer.
/// iMajor, iMinor: the version asked for (ignored for LEGACY). Each call
/// makes a new context; the last one stays current until the process ends.
/// Returns false with a reason when EGL cannot make one.
bool OpenSurfacelessContext(int iWidth, int iHeight, GLPROFILE eProfile, int iMajor, int iMinor, std::string& szError);

/// Loads GLEW's entry points for the current context, whatever made it:
/// under EGL glewInit loads them and then finds no GLX display, which does
/// not matter here. Returns false with GLEW's reason otherwise.
bool InitGlewForCurrentContext(std::string& szError);

#endif
