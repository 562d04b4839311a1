// Current-context check through the window systems' own queries (GLX, EGL),
// looked up at run time so that neither is a link dependency.
#include "gl/CurrentContext.h"

#include <GL/glew.h>

#include <cstring>
#include <dlfcn.h>

namespace
{
typedef void* (*PFNGETCURRENTCONTEXT)();

// The query named szName from the process's loaded libraries, or null when
// none of them has it (a library is never loaded for it).
PFNGETCURRENTCONTEXT LookUp(const char* szName)
{
    void* pSymbol = dlsym(RTLD_DEFAULT, szName);
    PFNGETCURRENTCONTEXT pfn = nullptr;
    static_assert(sizeof(pfn) == sizeof(pSymbol), "function and object pointers differ");
    std::memcpy(&pfn, &pSymbol, sizeof(pfn));
    return pfn;
}

struct QUERIES
{
    PFNGETCURRENTCONTEXT pfnGlx = LookUp("glXGetCurrentContext");
    PFNGETCURRENTCONTEXT pfnEgl = LookUp("eglGetCurrentContext");
};
} // namespace

bool sqgl::ContextIsCurrent()
{
    // Looked up on the first call; libEGL loaded later (an application that
    // opens EGL after its first call) is still found by the last test.
    static const QUERIES kQueries;
    if (kQueries.pfnGlx != nullptr && kQueries.pfnGlx() != nullptr)
        return true;
    if (kQueries.pfnEgl != nullptr && kQueries.pfnEgl() != nullptr)
        return true;
    return glGetString(GL_VERSION) != nullptr;
}
