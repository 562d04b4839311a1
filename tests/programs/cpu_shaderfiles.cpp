// GLSL file lookup without a GL context: the built-in copies, the order
// folder / working directory / built-in, names and unreadable files.
#include "programs/ShaderFiles.h"
#include "scoped_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;
using sqtest::ScopedDir;

// The text the reader returns and its error, freed here.
std::string Read(const char* szName, const char* szFolder, std::string* pError = nullptr)
{
    std::unique_ptr<char[]> text(sqprog::ReadShaderText(szName, szFolder, pError));
    return text ? std::string(text.get()) : std::string("<null>");
}

class ShaderFiles : public ::testing::Test
{
protected:
    void SetUp() override { unsetenv("SURFQUERY_SHADER_DIR"); }
    void TearDown() override { unsetenv("SURFQUERY_SHADER_DIR"); }
};

// The library carries every GLSL file of shaders/ byte for byte, so a build
// never runs with a stale copy, and a file missing from the list in
// CMakeLists.txt shows here.
TEST_F(ShaderFiles, BuiltInCopiesMatchTheSourceTree)
{
    int iFiles = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(SQ_SOURCE_DIR) / "shaders"))
    {
        if (entry.path().extension() != ".glsl")
            continue;
        ++iFiles;
        const std::string name = entry.path().filename().string();
        size_t iSize = 0;
        const char* szBuiltin = sqprog::FindBuiltinShader(name.c_str(), &iSize);
        ASSERT_NE(nullptr, szBuiltin) << name << " is not built in";
        EXPECT_EQ(sqtest::SourceShader(name), std::string(szBuiltin, iSize)) << name;
        EXPECT_EQ('\0', szBuiltin[iSize]);
    }
    EXPECT_GT(iFiles, 0) << "no GLSL file found in the source tree";
    EXPECT_EQ(nullptr, sqprog::FindBuiltinShader("nosuch.glsl", nullptr));
    EXPECT_EQ(nullptr, sqprog::FindBuiltinShader(nullptr, nullptr));
}

// First found wins: the named folder (else SURFQUERY_SHADER_DIR), the working
// directory, the built-in copy; each place may override single files.
TEST_F(ShaderFiles, LookupOrderIsFolderThenWorkingDirectoryThenBuiltIn)
{
    ScopedDir folder, env;
    ScopedDir cwd(true);
    const std::string builtin = sqtest::SourceShader("facen.glsl");
    struct CASE
    {
        const char* szInFolder; // text of facen.glsl in each place, null: none
        const char* szInEnv;
        const char* szInCwd;
        bool bPassFolder; // the named folder is given (else null)
        std::string expected;
    };
    const CASE kCases[] = {
        {"folder", "env", "cwd", true, "folder"},
        {nullptr, "env", "cwd", true, "cwd"}, // a named folder hides the variable
        {nullptr, "env", "cwd", false, "env"},
        {nullptr, nullptr, "cwd", false, "cwd"},
        {nullptr, nullptr, nullptr, false, builtin},
        {"folder\r\nkept as stored\r\n", nullptr, nullptr, true, "folder\r\nkept as stored\r\n"},
    };
    setenv("SURFQUERY_SHADER_DIR", env.Dir().c_str(), 1);
    for (const CASE& C : kCases)
    {
        for (const auto& place :
             {std::make_pair(&folder, C.szInFolder), std::make_pair(&env, C.szInEnv), std::make_pair(&cwd, C.szInCwd)})
        {
            fs::remove(place.first->Dir() / "facen.glsl");
            if (place.second != nullptr)
                place.first->Write("facen.glsl", place.second);
        }
        std::string error;
        EXPECT_EQ(C.expected, Read("facen.glsl", C.bPassFolder ? folder.Dir().c_str() : nullptr, &error))
            << C.expected << " " << error;
    }
    // A variable that names no folder is ignored.
    setenv("SURFQUERY_SHADER_DIR", (env.Dir() / "missing").c_str(), 1);
    fs::remove(cwd.Dir() / "facen.glsl");
    EXPECT_EQ(builtin, Read("facen.glsl", nullptr));
}

// Only bare names are looked up, so no name reaches outside the folder; an
// unknown name is found nowhere.
TEST_F(ShaderFiles, OnlyBareNamesAreRead)
{
    ScopedDir folder;
    fs::create_directory(folder.Dir() / "sub");
    folder.Write("sub/facen.glsl", "inside sub");
    for (const char* szName : {"../facen.glsl", "sub/facen.glsl", "/etc/passwd", "..", ".", ".hidden", "", "a b.glsl",
                               "facen.glsl\\x", static_cast<const char*>(nullptr)})
    {
        std::string error;
        EXPECT_EQ("<null>", Read(szName, folder.Dir().c_str(), &error)) << (szName ? szName : "null");
        EXPECT_NE(std::string::npos, error.find("not a bare GLSL file name")) << error;
    }
    EXPECT_FALSE(sqprog::IsBareShaderName(std::string(256, 'a').c_str()));
    EXPECT_TRUE(sqprog::IsBareShaderName(std::string(255, 'a').c_str()));
    std::string error;
    EXPECT_EQ("<null>", Read("nosuch.glsl", folder.Dir().c_str(), &error));
    EXPECT_NE(std::string::npos, error.find("nosuch.glsl")) << error;
}

// A file present but unreadable fails instead of falling back to the
// built-in copy, and a FIFO never blocks the read.
TEST_F(ShaderFiles, UnreadableFilesFailWithoutFallingBack)
{
    ScopedDir folder;
    fs::create_directory(folder.Dir() / "facen.glsl");
    ASSERT_EQ(0, mkfifo((folder.Dir() / "vertexn.glsl").c_str(), 0600));
    {
        std::ofstream big(folder.Dir() / "tensor2.glsl", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(sqprog::kMaxShaderFileSize));
        big.put('x');
    }
    for (const char* szName : {"facen.glsl", "vertexn.glsl", "tensor2.glsl"})
    {
        std::string error;
        EXPECT_EQ("<null>", Read(szName, folder.Dir().c_str(), &error)) << szName;
        EXPECT_EQ(0u, error.find(szName)) << error;
        EXPECT_NE(std::string::npos, error.find(folder.Dir().string())) << error;
    }
}

TEST_F(ShaderFiles, FolderResolution)
{
    ScopedDir folder;
    folder.Write("file", "x");
    std::string resolved = "unchanged";
    for (const std::string& bad :
         {std::string(), (folder.Dir() / "missing").string(), (folder.Dir() / "file").string(), std::string(5000, 'a')})
    {
        EXPECT_FALSE(sqprog::ResolveShaderFolder(bad.c_str(), &resolved)) << bad;
        EXPECT_EQ("unchanged", resolved);
    }
    EXPECT_FALSE(sqprog::ResolveShaderFolder(nullptr, &resolved));
    ASSERT_TRUE(sqprog::ResolveShaderFolder((folder.Dir() / "." / ".." / folder.Dir().filename()).c_str(), &resolved));
    EXPECT_EQ(fs::canonical(folder.Dir()).string(), resolved);
}
} // namespace
