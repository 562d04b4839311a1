// Program building and the GL error report.
#include "programs/ProgramBuild.h"
#include "shadergen_fixture.h"

#include <GL/glu.h>

#include <cstdio>

namespace
{
// Builds small GLSL programs through CompileAndLink and checks the handle, uniform locations and
// log it hands back, then captures stdout to check what ReportGLError prints. The two valid
// sources here are paired in a case table with broken ones or with null. Outputs start from
// sentinel values, so one the call left alone can be told from one it wrote.
const char* const kVertex = "#version 120\nuniform float fScale;\nvoid main() { gl_Position = fScale * gl_Vertex; }\n";
const char* const kFragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";

class ProgramBuild : public sqtest::ShaderGenTest
{
};

TEST_F(ProgramBuild, CompileAndLinkReportsEachFailureWithItsLog)
{
    struct CASE
    {
        const char* szVertex;
        const char* szFragment;
        bool bOk;
        const char* szLog;     // start of the log on failure
        const char* szMention; // what the compiler's or linker's log names
    };
    // A null source leaves that stage out. The last case declares sq_f without a body, which
    // compiles, so only the link can fail.
    const CASE kCases[] = {
        {kVertex, kFragment, true, nullptr, nullptr},
        {kVertex, nullptr, true, nullptr, nullptr},
        {nullptr, kFragment, true, nullptr, nullptr},
        {"#version 120\nvoid main() { gl_Position = sq_bad; }\n", kFragment, false,
         "demo program: vertex shader failed to compile:\n", "sq_bad"},
        {kVertex, "#version 120\nvoid main() { gl_FragColor = sq_bad; }\n", false,
         "demo program: fragment shader failed to compile:\n", "sq_bad"},
        {"#version 120\nvoid sq_f();\nvoid main() { sq_f(); gl_Position = gl_Vertex; }\n", nullptr, false,
         "demo program: link failed:\n", "sq_f"},
    };
    for (const CASE& C : kCases)
    {
        SCOPED_TRACE(C.szLog ? C.szLog : "builds");
        GLhandleARB hProgram = 0;
        // -5 is neither a valid location nor the -1 GL returns for an unknown name.
        int iLocations[2] = {-5, -5};
        const char* const szNames[] = {"fScale", "sq_unused"};
        char* szLog = nullptr;
        EXPECT_EQ(C.bOk, sqprog::CompileAndLink(&hProgram, C.szVertex, C.szFragment, szNames, iLocations, 2,
                                                "demo program", &szLog));
        EXPECT_NE(0u, hProgram); // the handle is in the slot, built or not
        GLint iCurrent = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &iCurrent);
        EXPECT_EQ(0, iCurrent);
        if (C.bOk)
        {
            EXPECT_EQ(nullptr, szLog);
            // The linker chooses the location, so only its sign is compared: 3 becomes 0, while a
            // program without the vertex shader has no fScale and gives -1.
            EXPECT_EQ(C.szVertex ? 0 : -1, iLocations[0] < 0 ? -1 : 0);
            EXPECT_EQ(-1, iLocations[1]); // a name the program does not use
        }
        else
        {
            ASSERT_NE(nullptr, szLog);
            // rfind from position 0 can match only at the start, making this a prefix test.
            EXPECT_EQ(0, std::string(szLog).rfind(C.szLog, 0)) << szLog;
            EXPECT_NE(std::string::npos, std::string(szLog).find(C.szMention)) << szLog;
            EXPECT_EQ(-5, iLocations[0]); // locations written only on success
        }
        // Failed builds leave a handle too, so both outcomes release it here.
        glDeleteObjectARB(hProgram);
        delete[] szLog;
    }
    GLhandleARB hProgram = 0;
    EXPECT_FALSE(sqprog::CompileAndLink(&hProgram, nullptr, nullptr, nullptr, nullptr, 0, "none", nullptr));
}

TEST_F(ProgramBuild, ReportGLErrorPrintsOnlyAPendingError)
{
    ::testing::internal::CaptureStdout();
    ReportGLError("quiet");
    glEnable(0x7FFF); // GL_INVALID_ENUM
    // The %s must be printed literally, not taken as a format.
    ReportGLError("label %s");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string("OpenGL ERROR: ") + reinterpret_cast<const char*>(gluErrorString(GL_INVALID_ENUM)) +
                  "(Label: label %s)\n.",
              out);
}
} // namespace
