// pickdemo: picks a triangle under the mouse pointer with surfquery.
//
// A 600 x 600 GLUT window shows one triangle under a 60-degree perspective
// camera. Every frame the library queries the window pixel under the pointer
// and the demo prints "Selected model!" while the triangle covers it.
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdio>

namespace
{
const float g_fNear = 1.0f;
const float g_fFar = 20.0f;
CIntManager* g_pManager = nullptr;
float* g_pResults = nullptr;

// The triangle: vertex i carries its index i in every colour channel (the
// colour is bound to the library's index slot) and the texture coordinate
// (1, 1, 1, 1), the quantity the demo queries.
const float kPositions[3][3] = {{-2.0f, -2.0f, 0.0f}, {2.0f, -1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}};
const float kColours[3] = {0.0f, 1.0f, 2.0f};

void DrawTriangle(CIntObj*, int, int)
{
    glPushMatrix();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i)
    {
        glColor4f(kColours[i], kColours[i], kColours[i], kColours[i]);
        glTexCoord4i(1, 1, 1, 1);
        glVertex3f(kPositions[i][0], kPositions[i][1], kPositions[i][2]);
    }
    glEnd();
    glPopMatrix();
}

void DrawTriangleEncode(CIntObj* pObj, int iUserWord)
{
    DrawTriangle(pObj, 0, iUserWord);
}

int Init()
{
    g_pManager = new CIntManager;
    const int kinds[] = {OUT_ATTR_RGBA, LIST_END};
    g_pManager->SetOutputs(kinds);
    const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, LIST_END}};
    g_pManager->SetInputBindings(bindings);

    CIntObj* pObj = nullptr;
    g_pManager->CreateObject(&pObj, nullptr, nullptr);
    if (pObj != nullptr)
    {
        pObj->SetEncodeCallback(DrawTriangleEncode);
        pObj->SetQueryCallbacks(DrawTriangle, nullptr);
        pObj->SetPreVSDeform(g_szIdentityPreVSDeform);
        pObj->SetPostVSDeform(g_szIdentityPostVSDeform);
        pObj->SetPSDeform(g_szIdentityPSDeform);
        const int kIndices[3] = {0, 1, 2};
        pObj->SetVertices(&kPositions[0][0], nullptr, nullptr, 3);
        pObj->SetTriangles(kIndices, 1);
    }
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    g_pResults = new float[4];
    return g_pManager->SetRegion(0, 0, 0, 0);
}

void Display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawTriangle(nullptr, 0, 0);
    g_pManager->RunQuery();
    g_pManager->GetResults(&g_pResults);
    glutSwapBuffers();
    if (g_pResults[0] != 0.0f)
        std::printf("Selected model!\n");
}

void Reshape(int iWidth, int iHeight)
{
    glViewport(0, 0, iWidth, iHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(iWidth) / static_cast<double>(iHeight), g_fNear, g_fFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    g_pManager->SetNearPlane(g_fNear);
    g_pManager->SetFarPlane(g_fFar);
}

void MouseMove(int x, int y)
{
    g_pManager->SetRegion(x, y, x, y);
}
} // namespace

int main(int argc, char** argv)
{
    // Line-buffered output, so that every frame's message is seen at once
    // even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(600, 600);
    glutInitWindowPosition(0, 0);
    glutCreateWindow(argv[0]);
    GLenum eGlew = glewInit();
    if (eGlew != GLEW_OK)
        std::fprintf(stderr, "Error: %s\n", reinterpret_cast<const char*>(glewGetErrorString(eGlew)));
    std::printf("Status: Using GLEW %s\n", reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));
    Init();
    glutDisplayFunc(Display);
    glutIdleFunc(Display);
    glutReshapeFunc(Reshape);
    glutPassiveMotionFunc(MouseMove);
    glutMainLoop();
    return 0;
}
