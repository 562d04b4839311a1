// The GLSL examples of docs/deformation.md build as they stand: the
// deformation functions through their setters, the application's vertex
// shader behind the library's deformed-vertex text.
#include "gl_program.h"
#include "gl_test.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Collects the text between each "```glsl" line and the next "```", in document order and without
// the fences. A file that cannot be opened gives an empty list, which the caller's minimum block
// count turns into a failure.
std::vector<std::string> GlslBlocks(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> blocks;
    for (size_t i = text.find("```glsl\n"); i != std::string::npos; i = text.find("```glsl\n", i))
    {
        // The opening fence is 8 characters long: three backticks, "glsl" and the newline.
        i += 8;
        const size_t j = text.find("```", i);
        // A block with no closing fence is dropped and ends the scan.
        if (j == std::string::npos)
            break;
        blocks.push_back(text.substr(i, j - i));
        i = j + 3;
    }
    return blocks;
}

using Docs = GLTest;

TEST_F(Docs, DeformationExamplesBuild)
{
    const std::vector<std::string> blocks = GlslBlocks(SQ_SOURCE_DIR "/docs/deformation.md");
    ASSERT_GE(blocks.size(), 6u);
    CIntManager m;
    const int kinds[] = {OUT_ATTR_RGBA, OUT_NORMAL, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {ATTR_TEXCOORD1, 3}, {LIST_END, 0}};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    ASSERT_EQ(m.SetInputBindings(bindings), 0);
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
    for (const std::string& block : blocks)
    {
        // No setter is expected to return this value, so a block that matches none of the names
        // below fails the check instead of passing unbuilt.
        int iResult = -100;
        // Tested first: a block with its own main is a whole shader and never goes to a setter,
        // even if it also names a deformation function.
        if (block.find("void main()") != std::string::npos)
        {
            // GLSL wants #version ahead of all other code, so it precedes the library's text, and
            // the block must not bring its own.
            const std::string vs = std::string("#version 120\n") + CIntObj::GetDeformedVertexSource() + block;
            std::string log;
            glDeleteProgram(sqtest::BuildProgram(vs.c_str(), "void main() { gl_FragColor = gl_Color; }\n", &log));
            EXPECT_EQ(log, "") << block;
            continue;
        }
        if (block.find("fPreVSDeform(") != std::string::npos)
            iResult = pObj->SetPreVSDeform(block.c_str());
        else if (block.find("fPostVSDeform(") != std::string::npos)
            iResult = pObj->SetPostVSDeform(block.c_str());
        else if (block.find("fPSDeform(") != std::string::npos)
            iResult = pObj->SetPSDeform(block.c_str());
        EXPECT_EQ(iResult, 0) << block << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    }
}
} // namespace
