// Whether an OpenGL context is current on the calling thread. Internal.
#ifndef SURFQUERY_CURRENTCONTEXT_H
#define SURFQUERY_CURRENTCONTEXT_H

namespace sqgl
{
/// The result every call that makes OpenGL calls gives when no context is
/// current on the calling thread (documented with each call).
const int kNoContext = -10;

/// True when an OpenGL context is current on the calling thread. Asks the
/// window systems' own current-context queries first (glXGetCurrentContext,
/// then eglGetCurrentContext), each looked up once in the process, so that
/// the library depends on neither; when neither reports a context (or
/// neither is loaded), a context made by another window system is detected
/// by glGetString(GL_VERSION), which answers null without one. No
/// allocation; a few calls through function pointers.
bool ContextIsCurrent();
} // namespace sqgl

#endif
