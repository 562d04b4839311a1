// A minimal surfquery application: picks the pixel at the centre of a
// window showing one triangle and prints what the query reports there.
// It runs from any folder: the library carries its GLSL files.
#include <IntManager.h>
#include <IntObj.h>

#include <GL/freeglut.h>

#include <cstdio>

namespace
{
const float kPositions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

void DrawTriangle(CIntObj*, int, int)
{
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i)
    {
        glColor4f(float(i), float(i), float(i), float(i)); // slot 1: the vertex index
        glTexCoord4f(0.25f, 0.5f, 0.75f, 1.0f);            // slot 2: the reported attribute
        glVertex3fv(kPositions + 3 * i);
    }
    glEnd();
}
} // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    glutCreateWindow("surfquery consumer");
    std::printf("surfquery %s\n", SURFQUERY_VERSION_STRING);

    CIntManager manager;
    const int kinds[] = {OUT_ATTR_RGBA, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
    CIntObj* pObj = nullptr;
    const int kIndices[] = {0, 1, 2};
    if (!manager.m_bReady || manager.SetOutputs(kinds) != 0 || manager.SetInputBindings(bindings) != 0 ||
        manager.CreateObject(&pObj, nullptr, nullptr) != 0 || pObj->SetVertices(kPositions, nullptr, nullptr, 3) != 0 ||
        pObj->SetTriangles(kIndices, 1) != 0)
    {
        std::printf("set-up failed\n");
        return 1;
    }
    pObj->SetQueryCallbacks(DrawTriangle, nullptr);

    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 2.0, -2.0, 2.0, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);
    manager.SetNearPlane(1.0f);
    manager.SetFarPlane(10.0f);
    manager.SetRegion(32, 32, 32, 32);
    manager.RunQuery();
    float pixel[4] = {};
    float* buffers[] = {pixel};
    manager.GetResults(buffers);
    std::printf("pixel (32, 32): %g %g %g %g\n", pixel[0], pixel[1], pixel[2], pixel[3]);
    return (pixel[0] == 0.25f && pixel[3] == 1.0f) ? 0 : 1;
}
