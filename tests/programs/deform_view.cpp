// The application's own view of a deformed object: its vertex shader built
// on GetDeformedVertexSource and set up by ApplyDeformation draws the mesh
// into the window exactly where the query saw it.
#include "deform_fixtures.h"
#include "gl_program.h"
#include "gl_test.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kW = sqtest::kWindowSize;
// The application's vertex shader: its own #version line, the library's
// text, then its main, which also reads the bend's parameter for its colour.
std::string ViewVertexShader(const char* szRadiusType)
{
    return std::string("#version 120\n") + CIntObj::GetDeformedVertexSource() + "uniform " + szRadiusType +
           " g_fBendRadius;\n"
           "void main()\n"
           "{\n"
           "    vec4 vPos;\n"
           "    vec3 vNormal;\n"
           "    fDeformedVertex(gl_MultiTexCoord1.x, vPos, vNormal);\n"
           "    gl_Position = gl_ModelViewProjectionMatrix * vPos;\n"
           "    gl_FrontColor = vec4(0.5 + 0.5 * vNormal, 1.0) * float(g_fBendRadius);\n"
           "}\n";
}
const char* const kViewFragmentShader = "#version 120\n"
                                        "void main() { gl_FragColor = gl_Color; }\n";

// Outputs: depth and normals; the index in texture set 1.
class DeformViewTest : public sqtest::DeformTest
{
protected:
    void SetUp() override
    {
        const int kinds[] = {OUT_DEPTH, OUT_NORMAL, LIST_END};
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, 0}};
        StartManager(kinds, bindings);
    }
};
} // namespace

// The bent tube seen in perspective, for two bend radii: at every pixel
// that both cover, the window's depth buffer holds the query's depth (within
// 1e-5, as for the query-equals-window tests: the query reports z / w
// interpolated in its fragment stage), and the two cover the same pixels but
// for a few on the silhouette.
TEST_F(DeformViewTest, WindowDepthEqualsTheQuerysDepth)
{
    sqtest::MESH tube = sqtest::MakeTube(61, 24, 3.0, 0.25);
    CIntObj* pObj = Make(tube, sqtest::kBend);
    ASSERT_NE(pObj, nullptr);

    std::string log;
    const GLuint uView = sqtest::BuildProgram(ViewVertexShader("float").c_str(), kViewFragmentShader, &log);
    ASSERT_EQ(log, "");

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, 1.0, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.5, -2.0, 4.0, 1.0, 0.5, 0.0, 0.0, 1.0, 0.0);
    m_pMgr->SetNearPlane(1.0f);
    m_pMgr->SetFarPlane(20.0f);
    ASSERT_EQ(m_pMgr->SetRegion(0, 0, kW - 1, kW - 1), 0);

    std::vector<float> query(4 * kW * kW), window(kW * kW);
    for (float fR0 : {1.0f, 2.5f})
    {
        ASSERT_EQ(pObj->SetDeformParameter("g_fBendRadius", 1, 1, &fR0), 0);
        ASSERT_EQ(m_pMgr->RunQuery(), 0);
        ASSERT_EQ(m_pMgr->m_iNumTargets, 1);
        float* pTarget = query.data();
        ASSERT_EQ(m_pMgr->GetResults(&pTarget), 0);

        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        ASSERT_EQ(pObj->ApplyDeformation(uView), 0);
        sqtest::DrawMesh(tube);
        glUseProgram(0);
        GLfloat fSeen = 0.0f;
        glGetUniformfv(uView, glGetUniformLocation(uView, "g_fBendRadius"), &fSeen);
        EXPECT_EQ(fSeen, fR0) << "the parameter reaches the application's program";
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kW, GL_DEPTH_COMPONENT, GL_FLOAT, window.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // The region is the whole window: texel (i, j) is window pixel (i, j).
        int iBoth = 0, iOnlyOne = 0;
        double fWorst = 0.0;
        for (int p = 0; p < kW * kW; ++p)
        {
            const float fQuery = query[4 * p]; // OUT_DEPTH is channel 0 of target 0
            const bool bQuery = fQuery != 0.0f, bWindow = window[p] < 1.0f;
            if (bQuery != bWindow)
                ++iOnlyOne;
            else if (bQuery)
            {
                ++iBoth;
                fWorst = std::fmax(fWorst, std::fabs(double(fQuery) - window[p]));
            }
        }
        std::printf("R0 %.1f: %d pixels covered by both, %d by one, depth differs by %.3g at most\n", fR0, iBoth,
                    iOnlyOne, fWorst);
        EXPECT_GT(iBoth, 10000) << fR0;
        EXPECT_LE(iOnlyOne, iBoth / 1000) << fR0 << ": pixels covered only in the query or only in the window";
        EXPECT_LE(fWorst, 1e-5) << fR0;
    }
    glDeleteProgram(uView);
}

// ApplyDeformation's codes: a name that is no linked program is refused
// and changes nothing; a program declaring a parameter with another type
// gets -2 and everything else.
TEST_F(DeformViewTest, ApplyDeformationCodes)
{
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m_pMgr->CreateObject(&pObj, nullptr, nullptr), 0);
    const float fR0 = 2.0f;
    ASSERT_EQ(pObj->SetDeformParameter("g_fBendRadius", 1, 1, &fR0), 0);
    std::string log;
    const GLuint uMistyped = sqtest::BuildProgram(ViewVertexShader("vec2").c_str(), kViewFragmentShader, &log);
    ASSERT_EQ(log, "");
    const GLuint uUnlinked = glCreateProgram();
    EXPECT_EQ(pObj->ApplyDeformation(0), -1);
    EXPECT_EQ(pObj->ApplyDeformation(uUnlinked), -1);
    GLint iCurrent = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &iCurrent);
    EXPECT_EQ(iCurrent, 0);
    EXPECT_EQ(pObj->ApplyDeformation(uMistyped), -2);
    glGetIntegerv(GL_CURRENT_PROGRAM, &iCurrent);
    EXPECT_EQ(static_cast<GLuint>(iCurrent), uMistyped);
    GLint iMapSize = 0;
    glGetUniformiv(uMistyped, glGetUniformLocation(uMistyped, "g_iDeformedMapSize"), &iMapSize);
    EXPECT_EQ(iMapSize, pObj->m_iVtMapSize);
    EXPECT_EQ(pObj->m_szBuildLog, nullptr) << "the application's program is not logged";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
    glDeleteProgram(uMistyped);
    glDeleteProgram(uUnlinked);
}

// The library's text compiles without a diagnostic in GLSL 1.20 and in
// GLSL 1.50 (compatibility profile).
TEST_F(DeformViewTest, DeformedVertexSourceCompilesClean)
{
    for (const char* szVersion : {"#version 120\n", "#version 150 compatibility\n"})
    {
        const std::string vs = std::string(szVersion) + CIntObj::GetDeformedVertexSource() +
                               "void main()\n"
                               "{\n"
                               "    vec4 vPos;\n"
                               "    vec3 vNormal;\n"
                               "    fDeformedVertex(gl_MultiTexCoord1.x, vPos, vNormal);\n"
                               "    gl_Position = gl_ModelViewProjectionMatrix * vPos + vec4(vNormal, 0.0);\n"
                               "}\n";
        const char* pSource = vs.c_str();
        const GLuint uShader = glCreateShader(GL_VERTEX_SHADER);
        glShaderSource(uShader, 1, &pSource, nullptr);
        glCompileShader(uShader);
        GLint iCompiled = 0, iLogLength = 0;
        glGetShaderiv(uShader, GL_COMPILE_STATUS, &iCompiled);
        glGetShaderiv(uShader, GL_INFO_LOG_LENGTH, &iLogLength);
        std::string log(static_cast<size_t>(iLogLength > 0 ? iLogLength : 1), '\0');
        glGetShaderInfoLog(uShader, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
        EXPECT_EQ(iCompiled, GL_TRUE) << szVersion;
        EXPECT_LE(iLogLength, 1) << szVersion << log;
        glDeleteShader(uShader);
    }
}
