// Program generation edge cases: output lines and padding per group, fetch
// code per group, the "enc_out.fx" dump, deformation functions (errors and
// their logs, null and huge texts), where templates are read from, and the
// index slot.
#include "scoped_dir.h"
#include "shadergen_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using sqtest::StageSource;

// Slot 1 carries the vertex index here and slot 2 the attribute that OUT_ATTR_RGBA reports. Slot 0
// stays unbound, and the "slot 0 unbound" case below depends on that: binding it would replace the
// expected 0.0 lines.
const std::vector<INPUTBINDING> kDemoBindings = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}};

// Keeps matching lines whole, with their indentation and in source order, so a comparison of the
// result checks the text, the count and the sequence of the writes at once. getline drops the
// newline, which is why the expected lines have none.
std::vector<std::string> FragDataLines(const std::string& source)
{
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);)
        if (line.find("gl_FragData[") != std::string::npos)
            lines.push_back(line);
    return lines;
}

using sqtest::ReadFileText;
using sqtest::ScopedDir;

// Sets an environment variable for the scope; unsets it at the end.
class ScopedEnv
{
public:
    // An existing value is overwritten and is not put back by the destructor, so a variable set
    // outside the test is gone after the scope.
    ScopedEnv(const char* szName, const std::string& value) : m_szName(szName) { setenv(szName, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(m_szName); }

private:
    // Only the pointer is kept, and the destructor reads it again, so the name must outlive the
    // scope; the callers pass string literals.
    const char* m_szName;
};

// Shared helpers that look at the outcome of a build through the object's program handles and its
// log. The tests search the generated GLSL text instead of drawing with it.
class ShaderGenBuild : public sqtest::ShaderGenTest
{
protected:
    // g must be below m_iNumGroups of the last successful build, so tests that expect several
    // groups check the count before they index.
    std::string Fragment(int g) { return StageSource(m_pObj->m_hGroups[g], GL_FRAGMENT_SHADER_ARB); }
    std::string Vertex(int g) { return StageSource(m_pObj->m_hGroups[g], GL_VERTEX_SHADER_ARB); }
    // Releases the old programs first, so what a test then reads cannot be left over from an
    // earlier configuration. A test about programs surviving a failed build must call
    // BuildPrograms directly instead.
    int Build()
    {
        m_pObj->ReleasePrograms();
        return m_pObj->BuildPrograms();
    }
    // Turns a null log into an empty string so that it can be searched and streamed. Tests that
    // must tell "no log" from an empty one compare m_szBuildLog with nullptr themselves.
    std::string Log() const { return m_pObj->m_szBuildLog ? m_pObj->m_szBuildLog : ""; }
};

// One configuration and the output lines it must generate. The outer size of groups is also the
// expected number of groups, and each inner list is compared in order.
struct LINESCASE
{
    const char* szName;
    std::vector<int> kinds;
    int iAttachments;
    std::vector<std::vector<std::string>> groups; // gl_FragData lines of each group
};

// Ends at the open bracket, so D + "0].r = 1.0;" makes "  gl_FragData[0].r = 1.0;". It must stay
// above kLineCases, whose initializer reads it: within one source file such objects are
// initialized in order of definition.
const std::string D = "  gl_FragData[";
// Channels left over in a target are padded with 1.0, while an unbound attribute that was chosen
// reports 0.0. Depth (1) and normal (3) fill a target exactly. Tangents take 6 channels, so their
// second target gets 2 of padding; curvature takes 8 and needs none. That last case lists
// curvature first yet expects tangents in group 0: the order of the list does not set the order of
// the groups.
const std::vector<LINESCASE> kLineCases = {
    {"nothing chosen: one target of padding",
     {},
     4,
     {{D + "0].r = 1.0;", D + "0].g = 1.0;", D + "0].b = 1.0;", D + "0].a = 1.0;"}}},
    {"custom only: the same",
     {OUT_CUSTOM},
     4,
     {{D + "0].r = 1.0;", D + "0].g = 1.0;", D + "0].b = 1.0;", D + "0].a = 1.0;"}}},
    {"depth only: padded",
     {OUT_DEPTH},
     4,
     {{D + "0].r = DefOut.vTPos.z / DefOut.vTPos.w;", D + "0].g = 1.0;", D + "0].b = 1.0;", D + "0].a = 1.0;"}}},
    {"depth and normal fill one target",
     {OUT_DEPTH, OUT_NORMAL},
     4,
     {{D + "0].r = DefOut.vTPos.z / DefOut.vTPos.w;", D + "0].g = DefOut.vTN.r;", D + "0].b = DefOut.vTN.g;",
       D + "0].a = DefOut.vTN.b;"}}},
    {"slot 0 unbound reports zeros",
     {OUT_ATTR_RG},
     4,
     {{D + "0].r = 0.0;", D + "0].g = 0.0;", D + "0].b = 1.0;", D + "0].a = 1.0;"}}},
    {"tangents and curvature: the budget breaks",
     {OUT_CURVATURE, OUT_TANGENTS},
     4,
     {{D + "0].r = DefOut.vTT.r;", D + "0].g = DefOut.vTT.g;", D + "0].b = DefOut.vTT.b;", D + "0].a = DefOut.vTB.r;",
       D + "1].r = DefOut.vTB.g;", D + "1].g = DefOut.vTB.b;", D + "1].b = 1.0;", D + "1].a = 1.0;"},
      {D + "0].r = DefOut.vP1K1.r;", D + "0].g = DefOut.vP1K1.g;", D + "0].b = DefOut.vP1K1.b;",
       D + "0].a = DefOut.vP1K1.a;", D + "1].r = DefOut.vP2K2.r;", D + "1].g = DefOut.vP2K2.g;",
       D + "1].b = DefOut.vP2K2.b;", D + "1].a = DefOut.vP2K2.a;"}}},
};

TEST_F(ShaderGenBuild, OutputLinesAndPaddingPerGroup)
{
    for (const LINESCASE& C : kLineCases)
    {
        SCOPED_TRACE(C.szName);
        Configure(C.kinds, C.iAttachments, kDemoBindings);
        ASSERT_EQ(0, Build()) << Log();
        // Has to stop the test on a mismatch, because the loop below uses the expected count to
        // index the group handles.
        ASSERT_EQ(static_cast<int>(C.groups.size()), m_pManager->m_iNumGroups);
        for (size_t g = 0; g < C.groups.size(); ++g)
            EXPECT_EQ(C.groups[g], FragDataLines(Fragment(static_cast<int>(g)))) << "group " << g;
    }
}

TEST_F(ShaderGenBuild, FetchCodeFollowsTheGroupsOutputs)
{
    // A configuration, the group to inspect, and pieces of text its vertex shader must and must
    // not contain.
    struct FETCH
    {
        std::vector<int> kinds;
        int g;
        std::vector<std::string> present, absent;
    };
    // These pieces span several lines, so a match also proves that the statements follow each
    // other directly and in this order. The binormal in vT is computed from the variable vN, hence
    // the first case wants the normal's fetch although only tangents are chosen.
    const std::string vN = "  vec3 vN = texture2D( s1, vVtUV ).xyz;\n  Out.vTN = vN;\n";
    const std::string vT = "  vec4 vT = texture2D( s3, vVtUV );\n  vec3 vB = cross( vT.xyz, vN ) * vT.w;\n"
                           "  Out.vTT = vT.xyz;\n  Out.vTB = vB;\n";
    const std::string vK = "  vec4 vP1K1 = texture2D( s4, vVtUV );\n  vec4 vP2K2 = texture2D( s5, vVtUV );\n";
    // Two kinds of absence are told apart. An output chosen but placed in another group is still
    // assigned, as zero: with tangents and curvature, group 0 zeroes vP1K1 and vP2K2, and group 1
    // zeroes vTN and vTT. An output that was not chosen has no assignment at all, as in the depth
    // case.
    const std::vector<FETCH> kCases = {
        // Tangents without the normal still fetch vN for the binormal.
        {{OUT_TANGENTS}, 0, {vN, vT}, {"texture2D( s4", "texture2D( s6", "texture2D( s7"}},
        {{OUT_TANGENTS, OUT_CURVATURE}, 0, {vN, vT, "  Out.vP1K1 = vec4(0.0);\n  Out.vP2K2 = vec4(0.0);\n"}, {vK}},
        {{OUT_TANGENTS, OUT_CURVATURE},
         1,
         {vK, "  Out.vTN = vec3(0.0);\n", "  Out.vTT = vec3(0.0);\n"},
         {vN, "texture2D( s3"}},
        {{OUT_TENSOR2, OUT_TENSOR3},
         0,
         {"  Out.vTensor2 = texture2D( s6, vVtUV ).xyz;\n", "  Out.vTensor3 = texture2D( s7, vVtUV );\n"},
         {"vTN", "vP1K1"}},
        {{OUT_DEPTH}, 0, {}, {"texture2D( s1", "Out.vTN", "Out.vTT", "Out.vP1K1", "Out.vTensor"}},
    };
    for (const FETCH& C : kCases)
    {
        Configure(C.kinds, 4, kDemoBindings);
        ASSERT_EQ(0, Build()) << Log();
        const std::string vertex = Vertex(C.g);
        for (const std::string& s : C.present)
            EXPECT_NE(std::string::npos, vertex.find(s)) << "group " << C.g << " lacks " << s;
        for (const std::string& s : C.absent)
            EXPECT_EQ(std::string::npos, vertex.find(s)) << "group " << C.g << " has " << s;
    }
}

TEST_F(ShaderGenBuild, DumpHoldsTheLastPairClosedAtABreakWhereAsked)
{
    // Two separate folders: the dump is asked for in dumps, while cwd becomes the working
    // directory and must still be empty at the end, which shows that no build dropped a file
    // there.
    ScopedDir cwd(true), dumps;
    const fs::path dump = dumps.Dir() / "enc_out.fx";
    const std::string sentinel = "left as it was";
    dumps.Write("enc_out.fx", sentinel);
    struct DUMP
    {
        std::vector<int> kinds;
        int iGroups;
        int iDumped; // group whose pair the dump holds, -1: untouched
    };
    // The order of the rows matters. The single group of the first one meets no break, so the
    // sentinel must still be there; the next rows overwrite it. With three groups there are breaks
    // after groups 0 and 1, the later dump replaces the earlier one, and group 2 is not dumped.
    const DUMP kCases[] = {
        {{OUT_DEPTH, OUT_NORMAL}, 1, -1},
        {{OUT_TANGENTS, OUT_CURVATURE}, 2, 0},
        {{OUT_DEPTH, OUT_ATTR_RG, OUT_TANGENTS, OUT_ATTR_RGBA, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3},
         3,
         1},
    };
    {
        ScopedEnv env("SURFQUERY_DUMP_DIR", dumps.Dir().string());
        for (const DUMP& C : kCases)
        {
            Configure(C.kinds, 4, kDemoBindings);
            ASSERT_EQ(0, Build()) << Log();
            ASSERT_EQ(C.iGroups, m_pManager->m_iNumGroups);
            // Built after the build from the sources held by the programs, so the dump is compared
            // with what GL was given: the vertex text, the separator, then the fragment text.
            const std::string expected =
                C.iDumped < 0 ? sentinel
                              : Vertex(C.iDumped) + "\n\n//------------------------\n\n" + Fragment(C.iDumped);
            EXPECT_EQ(expected, ReadFileText(dump)) << C.iGroups << " groups";
        }
        // Only the dump is left in its folder: no temporary file.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(dumps.Dir()), fs::directory_iterator()));
        // A dump that cannot be written (its name taken by a folder) is left
        // out, and the build goes on.
        fs::remove(dump);
        // The object still has the three-group configuration of the last row, so this build does
        // reach a break and tries to write.
        fs::create_directory(dump);
        EXPECT_EQ(0, Build()) << Log();
        EXPECT_EQ(1, std::distance(fs::directory_iterator(dumps.Dir()), fs::directory_iterator()));
    }
    {
        ScopedEnv env("SURFQUERY_DUMP_DIR", (dumps.Dir() / "missing").string());
        EXPECT_EQ(0, Build()) << Log();
    }
    // Not asked for: nothing is written, in the working directory either.
    fs::remove(dump);
    // The scopes above have ended and unset the variable. The configuration still breaks into
    // groups, so the absence of a dump comes from the unset variable and not from a lack of
    // breaks.
    EXPECT_EQ(0, Build()) << Log();
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_TRUE(fs::is_empty(cwd.Dir()));
}

// Each template comes from the folder SetShaderDirectory names, else the
// working directory, else the library's own copy; an override that cannot
// be read fails the build and names the file.
TEST_F(ShaderGenBuild, TemplatesComeFromTheShaderFolderTheWorkingDirectoryOrTheLibrary)
{
    Configure({OUT_DEPTH}, 4, kDemoBindings);
    ScopedDir cwd(true), folder;
    // The overrides are the real template with a comment line added at the end. They still
    // compile, and the comment shows which copy was used.
    const std::string source = sqtest::SourceShader("encodevs.glsl");
    const std::string fromCwd = "// read from the working directory\n", fromFolder = "// read from the folder\n";
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_EQ(std::string::npos, Vertex(0).find("// read from")); // the built-in copy
    cwd.Write("encodevs.glsl", source + fromCwd);
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_NE(std::string::npos, Vertex(0).find(fromCwd));
    folder.Write("encodevs.glsl", source + fromFolder);
    ASSERT_EQ(0, m_pManager->SetShaderDirectory(folder.Dir().c_str()));
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_NE(std::string::npos, Vertex(0).find(fromFolder));
    EXPECT_EQ(std::string::npos, Vertex(0).find(fromCwd));
    // A folder that does not exist is refused and the last one stays.
    EXPECT_EQ(-1, m_pManager->SetShaderDirectory((folder.Dir() / "missing").c_str()));
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_NE(std::string::npos, Vertex(0).find(fromFolder));
    // The folder is forgotten: the working directory's copy again.
    EXPECT_EQ(0, m_pManager->SetShaderDirectory(""));
    EXPECT_EQ(nullptr, m_pManager->m_szShaderDir);
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_NE(std::string::npos, Vertex(0).find(fromCwd));

    // A folder with the template's name exists but cannot be read as a file, even for a user whom
    // file permissions do not stop. It is removed at the end of each pass, so the next failure can
    // only name its own template. The log must begin with the name, hence position 0.
    for (const char* szName : {"encodevs.glsl", "encodeps.glsl", "rendervs.glsl"})
    {
        fs::remove(cwd.Dir() / szName);
        fs::create_directory(cwd.Dir() / szName);
        EXPECT_EQ(-1, Build()) << szName;
        EXPECT_EQ(0u, Log().find(szName)) << Log();
        fs::remove(cwd.Dir() / szName);
    }
    ASSERT_EQ(0, Build());
    EXPECT_EQ(nullptr, m_pObj->m_szBuildLog); // a successful build clears the log
}

// A rebuild that fails, early (a group program) or late (a render template
// in the working directory that does not compile), publishes nothing: every
// slot keeps its linked program.
TEST_F(ShaderGenBuild, AFailedRebuildKeepsThePublishedPrograms)
{
    Configure({OUT_DEPTH, OUT_NORMAL}, 4, kDemoBindings);
    ASSERT_EQ(0, Build()) << Log();
    // Saved to compare after each failure. Depth and normal fit one group, so slot 1 must stay 0
    // throughout.
    const GLhandleARB hGroup = m_pObj->m_hGroups[0], hRender = m_pObj->m_hRender;
    const char* const kBrokenPixel = "PSDEFORM fPSDeform( PSDEFORM In ) { return sq_undeclared; }";
    for (bool bLate : {false, true})
    {
        SCOPED_TRACE(bLate ? "render program does not compile" : "group program does not compile");
        // Held by pointer so that the working directory is replaced in the late pass alone, and is
        // given back when that pass ends.
        std::unique_ptr<ScopedDir> dir;
        if (bLate)
        {
            dir.reset(new ScopedDir(true));
            dir->Write("rendervs.glsl", "void main() { gl_Position = sq_undeclared; }\n");
        }
        else
        {
            // The text and its flag are set directly because SetPSDeform would rebuild at once,
            // and the failing build should be the explicit call below. The array comes from new[]
            // to match the delete[] used on this member.
            m_pObj->m_szPSDeform = new char[std::strlen(kBrokenPixel) + 1];
            std::strcpy(m_pObj->m_szPSDeform, kBrokenPixel);
            m_pObj->EnablePSDeform(true);
        }
        EXPECT_EQ(-1, m_pObj->BuildPrograms());
        EXPECT_NE(std::string::npos, Log().find(bLate ? "render program" : "group program 0")) << Log();
        EXPECT_EQ(hGroup, m_pObj->m_hGroups[0]);
        EXPECT_EQ(0u, m_pObj->m_hGroups[1]);
        EXPECT_EQ(hRender, m_pObj->m_hRender);
        // An equal handle value alone does not show that the program survived, so GL is also asked
        // whether it is still linked.
        for (GLhandleARB h : {hGroup, hRender})
        {
            GLint iLinked = 0;
            glGetObjectParameterivARB(h, GL_OBJECT_LINK_STATUS_ARB, &iLinked);
            EXPECT_EQ(1, iLinked);
        }
        // Without this the broken function would still fail the late pass at its group program,
        // and the render template would not be the cause.
        m_pObj->EnablePSDeform(false);
    }
}

TEST_F(ShaderGenBuild, ATemplateWithoutAMarkerSimplyLacksThatPart)
{
    Configure({OUT_DEPTH}, 4, kDemoBindings);
    ScopedDir cwd(true);
    std::string vertex = sqtest::SourceShader("encodevs.glsl");
    const size_t p = vertex.find("[@13]\n");
    ASSERT_NE(std::string::npos, p);
    // Erases the marker and its newline, 6 characters in all. The marker's place is where the
    // vColor0 assignment is generated, so that line is lost while the rest must still build
    // without diagnostics.
    vertex.erase(p, 6);
    cwd.Write("encodevs.glsl", vertex);
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_EQ(std::string::npos, Vertex(0).find("Out.vColor0 = gl_Color;"));
    EXPECT_EQ("", sqtest::Diagnostics(m_pObj->m_hGroups[0]));
}

TEST_F(ShaderGenBuild, DeformationErrorsFailWithTheirLog)
{
    Configure({OUT_DEPTH, OUT_ATTR_RGBA}, 4, kDemoBindings);
    enum STAGE
    {
        PRE,
        POST,
        PIXEL
    };
    struct ERR
    {
        STAGE eStage;
        const char* szText;
        const char* szProgram;
    };
    // Each row names the program and, for its own stage, the part of the log heading that must
    // appear. An empty text differs from null: it counts as a function being present, so the call
    // is generated and finds no definition.
    const ERR kCases[] = {
        {PRE, "VSDEFORM fPreVSDeform( VSDEFORM In ) { return sq_undeclared_pre; }", "pre-deformation program: vertex"},
        {POST, "PSDEFORM fPostVSDeform( PSDEFORM In ) { return sq_undeclared_post; }", "group program 0: vertex"},
        {PIXEL, "PSDEFORM fPSDeform( PSDEFORM In ) { return sq_undeclared_ps; }", "group program 0: fragment"},
        {PIXEL, "", "group program 0: fragment"}, // empty: no fPSDeform defined
    };
    // Picks the setter for the stage. Each setter rebuilds at once, so its return value is already
    // the build's result.
    auto set = [this](STAGE eStage, const char* szText)
    {
        return eStage == PRE    ? m_pObj->SetPreVSDeform(szText)
               : eStage == POST ? m_pObj->SetPostVSDeform(szText)
                                : m_pObj->SetPSDeform(szText);
    };
    for (const ERR& E : kCases)
    {
        SCOPED_TRACE(E.szText);
        EXPECT_EQ(-1, set(E.eStage, E.szText));
        EXPECT_NE(std::string::npos, Log().find(E.szProgram)) << Log();
        const std::string text = E.szText;
        // Just the first 13 characters, the length of "sq_undeclared", are looked for in the end,
        // so the stage suffix plays no part. The name fPSDeform has 9 and is searched whole.
        const std::string symbol = text.empty() ? "fPSDeform" : text.substr(text.find("sq_undeclared"), 16);
        EXPECT_NE(std::string::npos, Log().find(symbol.substr(0, 13))) << Log();
        // Back to a working state for the next case.
        set(E.eStage, nullptr);
        m_pObj->EnablePreVSDeform(false);
        m_pObj->EnablePSDeform(false);
        m_pObj->EnablePostVSDeform(false);
        delete[] m_pObj->m_szPreVSDeform;
        m_pObj->m_szPreVSDeform = nullptr;
        ASSERT_EQ(0, Build()) << Log();
        EXPECT_EQ(nullptr, m_pObj->m_szBuildLog);
    }
}

TEST_F(ShaderGenBuild, DisabledOrTextlessDeformationsAreLeftOut)
{
    Configure({OUT_DEPTH}, 4, kDemoBindings);
    ASSERT_EQ(0, m_pObj->SetPSDeform(g_szIdentityPSDeform));
    ASSERT_EQ(0, m_pObj->SetPostVSDeform(g_szIdentityPostVSDeform));
    EXPECT_NE(std::string::npos, Fragment(0).find("  DefOut = fPSDeform( DefOut );\n"));
    EXPECT_NE(std::string::npos, Vertex(0).find("  Out = fPostVSDeform( Out );\n"));

    // The flag setters alone wait for the next build.
    m_pObj->EnablePSDeform(false);
    EXPECT_NE(std::string::npos, Fragment(0).find("fPSDeform"));
    ASSERT_EQ(0, Build());
    EXPECT_EQ(std::string::npos, Fragment(0).find("fPSDeform"));
    // Switching the function back on works without giving its text again: clearing the flag had
    // kept it.
    m_pObj->EnablePSDeform(true);
    ASSERT_EQ(0, Build());

    // Null drops the functions and rebuilds at once.
    ASSERT_EQ(0, m_pObj->SetPSDeform(nullptr));
    ASSERT_EQ(0, m_pObj->SetPostVSDeform(nullptr));
    EXPECT_FALSE(m_pObj->m_bPSDeform);
    EXPECT_EQ(nullptr, m_pObj->m_szPSDeform);
    EXPECT_EQ(std::string::npos, Fragment(0).find("fPSDeform"));
    EXPECT_EQ(std::string::npos, Vertex(0).find("fPostVSDeform"));

    // A flag set directly with no text behind it counts as disabled.
    delete[] m_pObj->m_szPSDeform;
    delete[] m_pObj->m_szPostVSDeform;
    m_pObj->m_szPSDeform = m_pObj->m_szPostVSDeform = nullptr;
    m_pObj->EnablePSDeform(true);
    m_pObj->EnablePostVSDeform(true);
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_EQ(std::string::npos, Fragment(0).find("fPSDeform"));
    EXPECT_EQ(std::string::npos, Vertex(0).find("fPostVSDeform"));
}

TEST_F(ShaderGenBuild, IndexSlotIsRequiredAndNamesThePreDeformationTexel)
{
    // Slot 2 alone is bound, so there is no index to find a vertex's texel with. The setter then
    // returns -2 and keeps neither text nor flag, and a plain build gives the same code.
    Configure({OUT_ATTR_RGBA}, 4, {{ATTR_TEXCOORD0, 2}});
    EXPECT_EQ(-2, m_pObj->SetPreVSDeform(g_szIdentityPreVSDeform));
    EXPECT_EQ(nullptr, m_pObj->m_szPreVSDeform);
    EXPECT_FALSE(m_pObj->m_bPreVSDeform);
    EXPECT_EQ(-2, Build());

    struct INDEX
    {
        int iAttribute;
        const char* szPreDeform; // the pre-deformation's index read
        const char* szQuery;     // the query vertex stage's index read
        int iSlot2;              // the attribute OUT_ATTR_RGBA reports
        const char* szAlpha;     // its alpha line
    };
    // ATTR_POSITION on slot 2: OUT_ATTR_RGBA reports the position.
    const INDEX kCases[] = {
        {ATTR_COLOR0, "Def.vColor0.x", "fVertexTexel(gl_Color.x", ATTR_POSITION, "= DefOut.vPos.a;"},
        {ATTR_TEXCOORD3, "Def.vTex3.x", "fVertexTexel(gl_MultiTexCoord3.x", ATTR_POSITION, "= DefOut.vPos.a;"},
        {ATTR_NORMAL, "Def.vNormal.x", "fVertexTexel(gl_Normal.x", ATTR_COLOR1, "= DefOut.vColor1.a;"},
        {ATTR_POSITION, "Def.vPos.x", "fVertexTexel(gl_Vertex.x", ATTR_TEXCOORD0, "= DefOut.vTex0.a;"},
    };
    for (const INDEX& I : kCases)
    {
        SCOPED_TRACE(I.szPreDeform);
        Configure({OUT_ATTR_RGBA, OUT_NORMAL}, 4, {{I.iAttribute, 1}, {I.iSlot2, 2}});
        ASSERT_EQ(0, m_pObj->SetPreVSDeform(g_szIdentityPreVSDeform)) << Log();
        EXPECT_TRUE(m_pObj->m_bPreVSDeform);
        EXPECT_NE(std::string::npos, StageSource(m_pObj->m_hPreDeform, GL_VERTEX_SHADER_ARB).find(I.szPreDeform));
        EXPECT_EQ("", sqtest::Diagnostics(m_pObj->m_hPreDeform));
        EXPECT_NE(std::string::npos, Vertex(0).find(I.szQuery));
        // OUT_ATTR_RGBA fills target 0, so its alpha is the last channel there, with the normal
        // chosen too. The first row expects "  gl_FragData[0].a = DefOut.vPos.a;".
        EXPECT_NE(std::string::npos, Fragment(0).find(std::string("  gl_FragData[0].a ") + I.szAlpha));
    }
}

TEST_F(ShaderGenBuild, MegabyteFunctionsAreKeptWhole)
{
    Configure({OUT_DEPTH}, 4, kDemoBindings);
    // One comment line of 1,048,576 letters, which the GLSL compiler skips. The sq_pre_end and
    // sq_ps_end marks come after it, so a text cut at some buffer size would lose them and fail
    // the searches below.
    const std::string comment = "// " + std::string(1 << 20, 'c') + "\n";
    const std::string pre = "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n" + comment + "  return In; // sq_pre_end\n}";
    const std::string ps = "PSDEFORM fPSDeform( PSDEFORM In )\n{\n" + comment + "  return In; // sq_ps_end\n}";
    ASSERT_EQ(0, m_pObj->SetPreVSDeform(pre.c_str())) << Log();
    ASSERT_EQ(0, m_pObj->SetPSDeform(ps.c_str())) << Log();
    // The stored text is the caller's with one newline added at the end.
    EXPECT_EQ(ps + "\n", m_pObj->m_szPSDeform);
    const std::string preSource = StageSource(m_pObj->m_hPreDeform, GL_VERTEX_SHADER_ARB);
    const std::string fragment = Fragment(0);
    EXPECT_NE(std::string::npos, preSource.find(pre));
    EXPECT_NE(std::string::npos, fragment.find(ps));
    EXPECT_GT(fragment.size(), comment.size());
}

TEST_F(ShaderGenBuild, TooFewColourAttachmentsFailWithALog)
{
    Configure({OUT_TANGENTS}, 4, kDemoBindings);
    // Tangents need 6 channels, which is two targets of 4, so one attachment is too few. Zero and
    // a negative count must fail in the same way and not be taken as "no limit".
    for (int iAttachments : {1, 0, -3})
    {
        m_pManager->m_iMaxColorAttachments = iAttachments; // one target cannot hold 6 channels
        EXPECT_EQ(-1, Build()) << iAttachments;
        EXPECT_NE(std::string::npos, Log().find("colour attachments")) << Log();
    }
}

TEST_F(ShaderGenBuild, OutputsChosenAfterTheBindingsGetTheirMembers)
{
    // The bindings were set for depth alone; SetOutputs makes their texts
    // again for the new choice, so the normal is reported, not zeros.
    Configure({OUT_DEPTH}, 4, kDemoBindings);
    const int kinds[] = {OUT_DEPTH, OUT_NORMAL, LIST_END};
    ASSERT_EQ(0, m_pManager->SetOutputs(kinds));
    // Assigned after SetOutputs so that the build runs with a budget of four whatever that call
    // leaves in the member.
    m_pManager->m_iMaxColorAttachments = 4;
    ASSERT_EQ(0, Build()) << Log();
    EXPECT_EQ((std::vector<std::string>{D + "0].r = DefOut.vTPos.z / DefOut.vTPos.w;", D + "0].g = DefOut.vTN.r;",
                                        D + "0].b = DefOut.vTN.g;", D + "0].a = DefOut.vTN.b;"}),
              FragDataLines(Fragment(0)));
    EXPECT_NE(std::string::npos, Vertex(0).find("texture2D( s1"));
}
} // namespace
