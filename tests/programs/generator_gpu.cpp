// Generated programs on the GPU: a group program draws the positions it
// fetches from the position map (not the vertices sent), reports the window
// depth the depth buffer holds, and the texel addressing is exact for every
// index below 2^24.
#include "programs/PreDeformSource.h"
#include "programs/ProgramBuild.h"
#include "scoped_dir.h"
#include "shadergen_fixture.h"

#include <GL/glu.h>

#include <cmath>
#include <fstream>

namespace
{
const int kSize = 64; // side of the test target

// A float colour target and a float depth buffer, kSize x kSize, bound.
class TARGET
{
public:
    TARGET(int iWidth, int iHeight) : m_iWidth(iWidth), m_iHeight(iHeight)
    {
        glGenFramebuffersEXT(1, &m_uFramebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_uFramebuffer);
        glGenTextures(1, &m_uColor);
        glBindTexture(GL_TEXTURE_2D, m_uColor);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, iWidth, iHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_uColor, 0);
        glGenRenderbuffersEXT(1, &m_uDepth);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_uDepth);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT32F, iWidth, iHeight);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_uDepth);
        glBindTexture(GL_TEXTURE_2D, 0);
        glViewport(0, 0, iWidth, iHeight);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ~TARGET()
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &m_uFramebuffer);
        glDeleteTextures(1, &m_uColor);
        glDeleteRenderbuffersEXT(1, &m_uDepth);
    }
    bool Complete() const { return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; }
    std::vector<float> Colors() const
    {
        std::vector<float> v(4 * static_cast<size_t>(m_iWidth * m_iHeight));
        glReadPixels(0, 0, m_iWidth, m_iHeight, GL_RGBA, GL_FLOAT, v.data());
        return v;
    }
    std::vector<float> Depths() const
    {
        std::vector<float> v(static_cast<size_t>(m_iWidth * m_iHeight));
        glReadPixels(0, 0, m_iWidth, m_iHeight, GL_DEPTH_COMPONENT, GL_FLOAT, v.data());
        return v;
    }

private:
    int m_iWidth, m_iHeight;
    GLuint m_uFramebuffer = 0, m_uColor = 0, m_uDepth = 0;
};

// An S x S RGB32F map holding the given xyz triples from texel 0 on.
GLuint MakeMap(int S, const std::vector<float>& xyz)
{
    std::vector<float> texels(3 * static_cast<size_t>(S * S), 0.0f);
    std::copy(xyz.begin(), xyz.end(), texels.begin());
    GLuint u = 0;
    glGenTextures(1, &u);
    glBindTexture(GL_TEXTURE_2D, u);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F_ARB, S, S, 0, GL_RGB, GL_FLOAT, texels.data());
    return u;
}

void UseWithPositionMap(GLhandleARB hProgram, GLuint uMap, int S)
{
    glUseProgramObjectARB(hProgram);
    glUniform1iARB(glGetUniformLocationARB(hProgram, "g_iVtMapSize"), S);
    glUniform1iARB(glGetUniformLocationARB(hProgram, "s0"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, uMap);
}

// A triangle seen in perspective, its corners at different depths.
const float kTriangle[9] = {-1.0f, -1.0f, -1.0f, 1.2f, -0.8f, -2.5f, 0.1f, 1.1f, -4.0f};

void SetCamera()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 0.5, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 1.5, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

// Sends the three vertices with their index in colour 0, texture set 0 =
// (0.25, 0.75) and every position at the origin: what is drawn comes from
// the position map only.
void DrawIndexedTriangle()
{
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i)
    {
        glColor4f(float(i), float(i), float(i), float(i));
        glMultiTexCoord4f(GL_TEXTURE0, 0.25f, 0.75f, 0.0f, 1.0f);
        glVertex3f(0.0f, 0.0f, 0.0f);
    }
    glEnd();
}

// Window position (pixels) of a corner under the current matrices.
void Project(const float* p, double* pWin)
{
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    gluProject(p[0], p[1], p[2], mv, pr, vp, &pWin[0], &pWin[1], &pWin[2]);
}

// The smallest signed distance (pixels) of (x, y) to the edge lines of the
// triangle a, b, c, positive on their inner sides: > 0 inside, < 0 outside.
double Inside(const double* a, const double* b, const double* c, double x, double y)
{
    auto Edge = [x, y](const double* p, const double* q)
    {
        const double ex = q[0] - p[0], ey = q[1] - p[1];
        return (ex * (y - p[1]) - ey * (x - p[0])) / std::sqrt(ex * ex + ey * ey);
    };
    const double s = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0 ? 1.0 : -1.0;
    return std::min(s * Edge(a, b), std::min(s * Edge(b, c), s * Edge(c, a)));
}

class ShaderGenGpu : public sqtest::ShaderGenTest
{
};

TEST_F(ShaderGenGpu, GroupAndRenderProgramsDrawTheMapsPositionsWithWindowDepth)
{
    Configure({OUT_DEPTH, OUT_ATTR_RG}, 4, {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 0}});
    ASSERT_EQ(0, m_pObj->SetPostVSDeform(g_szIdentityPostVSDeform));
    const GLuint uMap = MakeMap(2, std::vector<float>(kTriangle, kTriangle + 9));
    double win[3][3];
    {
        TARGET T(kSize, kSize);
        ASSERT_TRUE(T.Complete());
        SetCamera();
        for (int i = 0; i < 3; ++i)
            Project(kTriangle + 3 * i, win[i]);
    }
    for (const char* szProgram : {"group program 0", "render program"})
    {
        SCOPED_TRACE(szProgram);
        TARGET T(kSize, kSize);
        SetCamera();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        const bool bGroup = szProgram[0] == 'g';
        UseWithPositionMap(bGroup ? m_pObj->m_hGroups[0] : m_pObj->m_hRender, uMap, 2);
        DrawIndexedTriangle();
        glUseProgramObjectARB(0);
        glDisable(GL_DEPTH_TEST);
        const std::vector<float> colors = T.Colors(), depths = T.Depths();
        int iInside = 0, iChecked = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const double d = Inside(win[0], win[1], win[2], x + 0.5, y + 0.5);
                if (std::fabs(d) < 1.0)
                    continue; // too near an edge to call
                const size_t i = static_cast<size_t>(y * kSize + x);
                const bool bCovered = depths[i] < 1.0f;
                ++iChecked;
                ASSERT_EQ(d > 0, bCovered) << x << "," << y;
                if (!bCovered || !bGroup)
                    continue;
                ++iInside;
                EXPECT_NEAR(depths[i], colors[4 * i], 2e-6) << x << "," << y; // OUT_DEPTH
                EXPECT_FLOAT_EQ(0.25f, colors[4 * i + 1]);                    // slot 0: .r
                EXPECT_FLOAT_EQ(0.75f, colors[4 * i + 2]);                    // slot 0: .g
                EXPECT_EQ(1.0f, colors[4 * i + 3]);                           // padding
            }
        EXPECT_GT(iChecked, kSize * kSize / 2);
        if (bGroup)
        {
            EXPECT_GT(iInside, 200);
        }
    }
    glDeleteTextures(1, &uMap);
}

TEST_F(ShaderGenGpu, EveryGroupDrawsBitIdenticalDepth)
{
    // Three groups with different fetch code and a post-deformation: each
    // later group's draw must pass an GL_EQUAL depth test on every pixel the
    // first group covered.
    Configure({OUT_DEPTH, OUT_TANGENTS, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3}, 4, {{ATTR_COLOR0, 1}});
    ASSERT_EQ(0, m_pObj->SetPostVSDeform(g_szIdentityPostVSDeform));
    ASSERT_EQ(3, m_pManager->m_iNumGroups);
    const GLuint uMap = MakeMap(2, std::vector<float>(kTriangle, kTriangle + 9));
    TARGET T(kSize, kSize);
    SetCamera();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    UseWithPositionMap(m_pObj->m_hGroups[0], uMap, 2);
    DrawIndexedTriangle();
    int iCovered = 0;
    for (float f : T.Depths())
        iCovered += f < 1.0f;
    ASSERT_GT(iCovered, 200);
    glDepthFunc(GL_EQUAL);
    GLuint uQuery = 0;
    glGenQueries(1, &uQuery);
    for (int g = 1; g < 3; ++g)
    {
        UseWithPositionMap(m_pObj->m_hGroups[g], uMap, 2);
        glBeginQuery(GL_SAMPLES_PASSED, uQuery);
        DrawIndexedTriangle();
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint uPassed = 0;
        glGetQueryObjectuiv(uQuery, GL_QUERY_RESULT, &uPassed);
        EXPECT_EQ(static_cast<GLuint>(iCovered), uPassed) << "group " << g;
    }
    glDeleteQueries(1, &uQuery);
    glUseProgramObjectARB(0);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glDeleteTextures(1, &uMap);
}

TEST_F(ShaderGenGpu, PreDeformationWritesEachDeformedPositionIntoItsTexel)
{
    // The function reads a spare texture set and the normal, as the guide's
    // time-driven example does.
    Configure({OUT_ATTR_RGBA}, 4, {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD1, 3}, {ATTR_NORMAL, 0}});
    ASSERT_EQ(0, m_pObj->SetPreVSDeform("VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                                        "  Out.vPos.xyz += In.vTex1.xyz + 2.0 * In.vNormal.xyz;\n"
                                        "  return Out;\n}\n"))
        << (m_pObj->m_szBuildLog ? m_pObj->m_szBuildLog : "");
    EXPECT_EQ("", sqtest::Diagnostics(m_pObj->m_hPreDeform));
    TARGET T(2, 2);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, 2, 0, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glUseProgramObjectARB(m_pObj->m_hPreDeform);
    glUniform1iARB(m_pObj->m_iPreDeformVtMapSize, 2);
    glBegin(GL_POINTS);
    for (int i = 0; i < 3; ++i)
    {
        glColor4f(float(i), 0.0f, 0.0f, 1.0f);
        glMultiTexCoord4f(GL_TEXTURE1, 10.0f, 20.0f, 30.0f, 0.0f);
        glNormal3f(1.0f, 0.0f, 0.0f);
        glVertex3f(kTriangle[3 * i], kTriangle[3 * i + 1], kTriangle[3 * i + 2]);
    }
    glEnd();
    glUseProgramObjectARB(0);
    const std::vector<float> texels = T.Colors();
    // Vertex i at column i mod 2, row i / 2; texel 3 belongs to no vertex.
    for (int i = 0; i < 4; ++i)
    {
        const float fAdd[3] = {12.0f, 20.0f, 30.0f};
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(i < 3 ? kTriangle[3 * i + k] + fAdd[k] : 0.0f, texels[4 * i + k]) << i << "/" << k;
    }
}

// The texel addressing of every program that reads a map by index, run on
// the GPU as each program carries it (the shared text first, then the
// program's own function): one point per index, writing the texel
// coordinate the function computes.
std::string FunctionText(const std::string& source, const std::string& head)
{
    const size_t b = source.find(head);
    const size_t e = source.find("\n}\n", b);
    return (b == std::string::npos || e == std::string::npos) ? std::string() : source.substr(b, e + 3 - b);
}

TEST_F(ShaderGenGpu, TexelAddressingIsExactBelowTwoToThe24)
{
    const std::string texel = sqtest::SourceShader("texel.glsl");
    ASSERT_FALSE(texel.empty());
    struct FUNCTION
    {
        const char* szUser;
        std::string text;
        std::string call; // the texel's column and row from the function's result
    };
    const FUNCTION kFunctions[] = {
        {"query programs", texel + FunctionText(sqtest::SourceShader("encodevs.glsl"), "vec2 fVertexTexel("),
         "fVertexTexel(fIndex, fSize) * fSize - vec2(0.5)"},
        {"render program", texel + FunctionText(sqtest::SourceShader("rendervs.glsl"), "vec2 fVertexTexel("),
         "fVertexTexel(fIndex, fSize) * fSize - vec2(0.5)"},
        {"pre-deformation", texel + FunctionText(sqdeform::g_szPreDeformVertexMain, "vec2 I1DTo2D("),
         "I1DTo2D(fIndex, fSize) - vec2(0.5)"},
        {"geometry programs", texel, "fTexelCentre(fIndex, fSize) * fSize - vec2(0.5)"},
        {"application's view", CIntObj::GetDeformedVertexSource(), "fDeformedTexel(fIndex) * fSize - vec2(0.5)"},
    };
    const double kIndices[] = {0,
                               1,
                               2,
                               3,
                               4095,
                               4096,
                               4097,
                               8388607,
                               8388608,
                               8388609,
                               12345678,
                               16777215 - 4096,
                               16777216 - 4096,
                               16777215,
                               16777214,
                               4096.0 * 2047 - 1};
    const int n = static_cast<int>(sizeof(kIndices) / sizeof(kIndices[0]));
    for (const FUNCTION& F : kFunctions)
    {
        SCOPED_TRACE(F.szUser);
        // The function the call names is part of the text.
        ASSERT_NE(F.text.find("vec2 " + F.call.substr(0, F.call.find('(') + 1)), std::string::npos);
        const std::string vertex = "#version 120\nuniform float fSize;\nvarying vec4 g_vTexel;\n" + F.text +
                                   "void main()\n{\n    float fIndex = gl_MultiTexCoord0.x;\n"
                                   "    g_vTexel = vec4(" +
                                   F.call +
                                   ", 0.0, 1.0);\n"
                                   "    gl_Position = gl_Vertex;\n}\n";
        const char* szFragment = "#version 120\nvarying vec4 g_vTexel;\nvoid main() { gl_FragColor = g_vTexel; }\n";
        GLhandleARB hProgram = 0;
        char* szLog = nullptr;
        ASSERT_TRUE(sqprog::CompileAndLink(&hProgram, vertex.c_str(), szFragment, nullptr, nullptr, 0, "texel", &szLog))
            << (szLog ? szLog : "");
        for (int S : {4096, 2})
        {
            TARGET T(n, 1);
            glUseProgramObjectARB(hProgram);
            glUniform1fARB(glGetUniformLocationARB(hProgram, "fSize"), float(S));
            const GLint iMapSize = glGetUniformLocationARB(hProgram, "g_iDeformedMapSize");
            if (iMapSize >= 0)
                glUniform1iARB(iMapSize, S);
            glBegin(GL_POINTS);
            for (int k = 0; k < n; ++k)
            {
                glMultiTexCoord1f(GL_TEXTURE0, float(kIndices[k]));
                glVertex2f((2.0f * k + 1.0f) / n - 1.0f, 0.0f);
            }
            glEnd();
            glUseProgramObjectARB(0);
            const std::vector<float> texels = T.Colors();
            for (int k = 0; k < n; ++k)
            {
                const double i = kIndices[k];
                // The texel the coordinate falls in: column i mod S, row i / S.
                EXPECT_EQ(std::fmod(i, S), std::floor(texels[4 * k] + 0.5)) << "index " << i << ", S " << S;
                EXPECT_EQ(std::floor(i / S), std::floor(texels[4 * k + 1] + 0.5)) << "index " << i << ", S " << S;
            }
        }
        glDeleteObjectARB(hProgram);
        delete[] szLog;
    }
}
} // namespace
