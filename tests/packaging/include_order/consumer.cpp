// One application file that includes a public header of surfquery and an
// OpenGL loader's header in the order include_order.sh picks, then uses the
// GL types of both together. It only has to compile and link: main never
// runs the GL calls.
//
// SQ_LOADER_GLEW, SQ_LOADER_EPOXY, SQ_LOADER_GLFW or SQ_LOADER_GENERATED
// picks the loader; SQ_FIRST (1 IntManager.h, 2 IntObj.h, 3 surfquery.hpp)
// puts that header before the loader's, none puts every header after it.
#if SQ_FIRST == 1
#include <surfquery/IntManager.h>
#elif SQ_FIRST == 2
#include <surfquery/IntObj.h>
#elif SQ_FIRST == 3
#include <surfquery/surfquery.hpp>
#endif

#if defined(SQ_LOADER_GLEW)
#include <GL/glew.h>
#elif defined(SQ_LOADER_EPOXY)
#include <epoxy/gl.h>
#elif defined(SQ_LOADER_GLFW)
#include <GLFW/glfw3.h>
#elif defined(SQ_LOADER_GENERATED)
#include "generated_gl.h"
#else
#error no loader chosen
#endif

#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>
#include <surfquery/surfquery.hpp>

// The library's GL types are the loader's: values pass both ways unchanged.
int UseTogether(CIntManager& manager, CIntObj& obj, surfquery::Object& face)
{
    GLuint uTexture = 0;
    glGenTextures(1, &uTexture);
    const GLhandleARB hProgram = manager.m_hFaceN;
    GLint iViewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, iViewport);
    const GLenum eBuffer = manager.m_eDrawBuffers[0];
    const GLsync pFence = manager.m_pResultFence;
    return obj.SetDeformTexture("g_sTexture", uTexture) + face.applyDeformation(hProgram) +
           manager.WindowHeight(iViewport) + static_cast<int>(eBuffer) + (pFence != nullptr);
}

int main(int argc, char**)
{
    // Never true: the calls above are linked, not run.
    if (argc > 1000)
    {
        surfquery::Manager face;
        CIntObj* pObj = nullptr;
        surfquery::Object* pFace = nullptr;
        if (face.raw().CreateObject(&pObj, nullptr, nullptr) == 0 && face.createObject(&pFace) == 0)
            return UseTogether(face.raw(), *pObj, *pFace);
    }
    return 0;
}
