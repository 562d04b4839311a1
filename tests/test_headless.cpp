// The manager on EGL contexts made without any X server: a compatibility
// context is accepted (GLEW finds no GLX display there, which does not
// matter), contexts without the legacy interfaces are refused with a message
// that says which kind they are.
#include "gl_context.h"
#include <surfquery/IntManager.h>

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
} // namespace
