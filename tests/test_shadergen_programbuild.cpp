// Program building and the GLSL file readers.
#include "programs/ProgramBuild.h"
#include "shadergen_fixture.h"

#include <GL/glu.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

// Tests building GLSL programs from source strings, reading shader files and printing GL errors. A
// table drives CompileAndLink through builds that succeed and builds that fail in either compile
// or at the link, and checks the handle, the uniform locations and the log after each. The reader
// test writes files of chosen lengths to a temporary folder and compares what comes back. GL is
// called directly, so a context has to be current while these tests run.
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
    // A null source leaves that stage out, and the program still builds from the other one. The
    // last row declares sq_f without defining it, which the compiler accepts and only the linker
    // can refuse.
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
        // -5 is neither a valid location nor the -1 for an unknown uniform, so a slot that was not
        // written can be told apart.
        int iLocations[2] = {-5, -5};
        const char* const szNames[] = {"fScale", "sq_unused"};
        char* szLog = nullptr;
        EXPECT_EQ(C.bOk,
                  CompileAndLink(&hProgram, C.szVertex, C.szFragment, szNames, iLocations, 2, "demo program", &szLog));
        EXPECT_NE(0u, hProgram); // the handle is in the slot, built or not
        GLint iCurrent = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &iCurrent);
        EXPECT_EQ(0, iCurrent);
        if (C.bOk)
        {
            EXPECT_EQ(nullptr, szLog);
            // Only kVertex uses fScale, so without it the location must be -1. The number of a
            // found location is the driver's choice, so any such number is folded to 0.
            EXPECT_EQ(C.szVertex ? 0 : -1, iLocations[0] < 0 ? -1 : 0);
            EXPECT_EQ(-1, iLocations[1]); // a name the program does not use
        }
        else
        {
            ASSERT_NE(nullptr, szLog);
            // With start position 0, rfind can match only at the beginning, which makes this a
            // prefix test.
            EXPECT_EQ(0, std::string(szLog).rfind(C.szLog, 0)) << szLog;
            EXPECT_NE(std::string::npos, std::string(szLog).find(C.szMention)) << szLog;
            EXPECT_EQ(-5, iLocations[0]); // locations written only on success
        }
        glDeleteObjectARB(hProgram);
        delete[] szLog;
    }
    GLhandleARB hProgram = 0;
    EXPECT_FALSE(CompileAndLink(&hProgram, nullptr, nullptr, nullptr, nullptr, 0, "none", nullptr));
}

TEST_F(ProgramBuild, FileReadersKeepEveryByteOrRefuse)
{
    const fs::path dir =
        fs::temp_directory_path() / ("sq_readers_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    auto Write = [&dir](const char* szName, const std::string& text)
    {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path reaches a reader.
        std::ofstream(dir / szName, std::ios::binary) << text;
        return (dir / szName).string();
    };
    const std::string crlf = "line one\r\nline two\r\n";
    // The longest text that leaves one byte for the terminating zero; the next string is one
    // character longer.
    const std::string fits(kShaderFileBufferSize - 1, 'a');
    const std::string longer(kShaderFileBufferSize, 'b');
    const std::string shortText = "void main() {}\n";

    char* szWhole = ReadWholeFile(Write("crlf.glsl", crlf).c_str(), 128);
    ASSERT_NE(nullptr, szWhole);
    EXPECT_EQ(crlf, szWhole); // binary: carriage returns kept
    delete[] szWhole;
    EXPECT_EQ(nullptr, ReadWholeFile((dir / "missing.glsl").string().c_str(), 128));
    EXPECT_EQ(nullptr, ReadWholeFile(nullptr, 128));

    std::vector<char> buffer(kShaderFileBufferSize);
    EXPECT_TRUE(ReadShaderFile(Write("fits.glsl", fits).c_str(), buffer.data()));
    EXPECT_EQ(fits, buffer.data());
    EXPECT_FALSE(ReadShaderFile(Write("longer.glsl", longer).c_str(), buffer.data())); // never cut silently
    EXPECT_TRUE(ReadShaderFile(Write("short.glsl", shortText).c_str(), buffer.data()));
    EXPECT_EQ(shortText, buffer.data()); // nothing of the earlier file after it
    EXPECT_FALSE(ReadShaderFile((dir / "missing.glsl").string().c_str(), buffer.data()));
    EXPECT_STREQ("", buffer.data());
    fs::remove_all(dir);
}

TEST_F(ProgramBuild, ReportGLErrorPrintsOnlyAPendingError)
{
    ::testing::internal::CaptureStdout();
    ReportGLError("quiet");
    glEnable(0x7FFF); // GL_INVALID_ENUM
    // The %s has to come out unchanged, which shows that the label is not used as a format string.
    ReportGLError("label %s");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string("OpenGL ERROR: ") + reinterpret_cast<const char*>(gluErrorString(GL_INVALID_ENUM)) +
                  "(Label: label %s)\n.",
              out);
}
} // namespace
