// The manager on EGL contexts made without any X server: a compatibility
// context is accepted (GLEW finds no GLX display there, which does not
// matter), contexts without the legacy interfaces are refused with a message
// that says which kind they are; Render on a context without a window
// draws into the application's framebuffer object, or says it cannot.
#include "gl_context.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

TEST(Headless, EglContextsAreAcceptedOrRefusedByWhatTheyOffer)
{
    unsetenv("DISPLAY");
    const std::string kCore = "surfquery: needs a compatibility or legacy OpenGL context; this context is core "
                              "profile; ask the window system for a compatibility-profile or a 2.1 context "
                              "(docs/query.md, Contexts)\n";
    struct CASE
    {
        GLPROFILE eProfile;
        int iMajor, iMinor;
        bool bReady;
        std::string message;
    };
    const CASE kCases[] = {
        {GLPROFILE::LEGACY, 0, 0, true, ""},
        {GLPROFILE::COMPATIBILITY, 4, 5, true, ""},
        {GLPROFILE::CORE, 3, 2, false, kCore},
        {GLPROFILE::CORE, 4, 5, false, kCore},
        // Mesa makes a forward-compatible request a core-profile context.
        {GLPROFILE::FORWARD_COMPATIBLE, 3, 0, false, kCore},
    };
    for (const CASE& C : kCases)
    {
        const std::string name = std::to_string(C.iMajor) + "." + std::to_string(C.iMinor);
        ASSERT_TRUE(sqtest::MakeEglContextCurrent(C.eProfile, C.iMajor, C.iMinor)) << name;
        testing::internal::CaptureStderr();
        CIntManager manager;
        EXPECT_EQ(C.message, testing::internal::GetCapturedStderr()) << name;
        EXPECT_EQ(C.bReady, manager.m_bReady) << name;
        if (C.bReady)
        {
            EXPECT_NE(0u, manager.m_uFramebuffer) << name;
            EXPECT_EQ(0, manager.LoadGeometryPrograms()) << name;
        }
        else
            EXPECT_EQ(-3, manager.RunQuery()) << name;
    }
}

// The left half of the view, x from -1 to 0 under identity matrices, in
// white; vertex i carries its index on texture set 1 (the index slot).
const float kLeftHalf[4][3] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
void DrawLeftHalf(CIntObj*, int, int)
{
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    for (int i : {0, 1, 2, 0, 2, 3})
    {
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(i));
        glVertex3fv(kLeftHalf[i]);
    }
    glEnd();
}

// Red of pixel (x, 32) of the framebuffer uFramebuffer.
float Red(GLuint uFramebuffer, int x)
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
    if (uFramebuffer == 0)
        glReadBuffer(GL_BACK);
    float rgba[4] = {-1, -1, -1, -1};
    glReadPixels(x, 32, 1, 1, GL_RGBA, GL_FLOAT, rgba);
    return rgba[0];
}

// Render and the object's Render on the harness's EGL context, with its
// pbuffer (a window) and made current without any surface (no framebuffer
// 0), with no framebuffer object of the application's bound, a complete one
// (64 x 64 RGBA8) or one with no attachment. Where there is no window they
// draw into the application's complete framebuffer, else answer -4 having
// drawn nothing; no GL error is left either way.
TEST(Headless, RenderDrawsIntoTheApplicationsFramebufferWhereThereIsNoWindow)
{
    unsetenv("DISPLAY");
    ASSERT_TRUE(sqtest::MakeEglContextCurrent(GLPROFILE::LEGACY, 0, 0));
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    const EGLContext context = eglGetCurrentContext();
    CIntManager m;
    ASSERT_TRUE(m.m_bReady);
    const int kinds[] = {OUT_DEPTH, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, LIST_END}};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    ASSERT_EQ(m.SetInputBindings(bindings), 0);
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
    ASSERT_EQ(pObj->SetVertices(&kLeftHalf[0][0], nullptr, nullptr, 4), 0);
    pObj->SetQueryCallbacks(DrawLeftHalf, nullptr);

    GLuint uFramebuffers[2] = {0, 0}, uColour = 0;
    glGenFramebuffersEXT(2, uFramebuffers);
    glGenRenderbuffersEXT(1, &uColour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, uColour);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 64, 64);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffers[0]);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, uColour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    const GLuint uComplete = uFramebuffers[0], uIncomplete = uFramebuffers[1];
    glViewport(0, 0, 64, 64);

    struct CASE
    {
        const char* szName;
        bool bWindow;
        GLuint uBound;
        int iResult;
        GLuint uDrawn; // the framebuffer drawn into (on 0)
    };
    const CASE kCases[] = {
        {"window", true, 0, 0, 0},
        {"window, the application's framebuffer bound", true, uComplete, 0, 0},
        {"no window, the application's framebuffer bound", false, uComplete, 0, uComplete},
        {"no window, nothing bound", false, 0, -4, 0},
        {"no window, an incomplete framebuffer bound", false, uIncomplete, -4, 0},
    };
    for (const CASE& C : kCases)
        for (bool bManager : {true, false})
        {
            const std::string name = std::string(C.szName) + (bManager ? ", manager" : ", object");
            ASSERT_TRUE(eglMakeCurrent(display, C.bWindow ? surface : EGL_NO_SURFACE,
                                       C.bWindow ? surface : EGL_NO_SURFACE, context));
            // Grey everywhere it can be cleared, then the case's binding.
            glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
            for (GLuint u : {0u, uComplete})
            {
                glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, u);
                if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT)
                    glClear(GL_COLOR_BUFFER_BIT);
            }
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, C.uBound);
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;

            EXPECT_EQ(bManager ? m.Render() : pObj->Render(), C.iResult) << name;
            if (C.iResult != 0)
            {
                EXPECT_NE(std::string(m.GetErrorText()).find("Render returned -4"), std::string::npos)
                    << name << ": " << m.GetErrorText();
            }
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
            GLint iBound = -1;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &iBound);
            EXPECT_EQ(iBound, static_cast<GLint>(C.uBound)) << name;
            // The drawn framebuffer: white on the left half, cleared to black
            // (manager) or left grey (object) on the right; the other one
            // untouched.
            const bool bDrawn = C.iResult == 0;
            for (GLuint u : {0u, uComplete})
            {
                if (u == 0 && !C.bWindow)
                    continue;
                const bool bHere = bDrawn && u == C.uDrawn;
                EXPECT_NEAR(Red(u, 16), bHere ? 1.0f : 0.5f, 0.01f) << name << ", framebuffer " << u;
                EXPECT_NEAR(Red(u, 48), bHere && bManager ? 0.0f : 0.5f, 0.01f) << name << ", framebuffer " << u;
            }
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
        }
    ASSERT_TRUE(eglMakeCurrent(display, surface, surface, context));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(2, uFramebuffers);
    glDeleteRenderbuffersEXT(1, &uColour);
}
} // namespace
