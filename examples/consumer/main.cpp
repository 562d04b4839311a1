// A minimal surfquery application: one triangle in the plane z = 0 facing
// the camera; it queries the pixel at the centre of its window and checks
// the attribute and the normal the library reports there. It runs from any
// folder: the library carries its GLSL files.
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <vector>

// Defined in legacy_include.cpp, which uses the bare header names.
int LegacyIncludeKinds();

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

void EncodeTriangle(CIntObj* pObj, int iUser)
{
    DrawTriangle(pObj, 0, iUser);
}

// Channel c of kind k at the one queried pixel.
float Channel(const CIntManager& m, const std::vector<std::vector<float>>& targets, int k, int c)
{
    return targets[m.m_Layout[k].iTarget[c]][m.m_Layout[k].iChannel[c]];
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
    const int kinds[] = {OUT_ATTR_RGBA, OUT_NORMAL, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
    CIntObj* pObj = nullptr;
    const int kIndices[] = {0, 1, 2};
    if (!manager.m_bReady || LegacyIncludeKinds() != OUT_NUM_KINDS || manager.SetOutputs(kinds) != 0 ||
        manager.SetInputBindings(bindings) != 0 || manager.LoadGeometryPrograms() != 0 ||
        manager.CreateObject(&pObj, nullptr, nullptr) != 0)
    {
        std::printf("set-up failed\n");
        return 1;
    }
    pObj->SetQueryCallbacks(DrawTriangle, nullptr);
    pObj->SetEncodeCallback(EncodeTriangle);
    if (pObj->SetPreVSDeform(g_szIdentityPreVSDeform) != 0 || pObj->SetVertices(kPositions, nullptr, nullptr, 3) != 0 ||
        pObj->SetTriangles(kIndices, 1) != 0)
    {
        std::printf("object set-up failed\n");
        return 1;
    }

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
    std::vector<std::vector<float>> targets(manager.m_iNumTargets, std::vector<float>(4));
    std::vector<float*> buffers;
    for (std::vector<float>& t : targets)
        buffers.push_back(t.data());
    if (manager.RunQuery() != 0 || manager.GetResults(buffers.data()) != 0)
    {
        std::printf("query failed\n");
        return 1;
    }
    const float attr[4] = {Channel(manager, targets, OUT_ATTR_RGBA, 0), Channel(manager, targets, OUT_ATTR_RGBA, 1),
                           Channel(manager, targets, OUT_ATTR_RGBA, 2), Channel(manager, targets, OUT_ATTR_RGBA, 3)};
    const float n[3] = {Channel(manager, targets, OUT_NORMAL, 0), Channel(manager, targets, OUT_NORMAL, 1),
                        Channel(manager, targets, OUT_NORMAL, 2)};
    std::printf("pixel (32, 32): attribute %g %g %g %g, normal %g %g %g\n", attr[0], attr[1], attr[2], attr[3], n[0],
                n[1], n[2]);
    // The triangle is counter-clockwise seen from the camera on +z.
    const bool bAttr = attr[0] == 0.25f && attr[1] == 0.5f && attr[2] == 0.75f && attr[3] == 1.0f;
    const bool bNormal = std::fabs(n[0]) < 1e-6f && std::fabs(n[1]) < 1e-6f && std::fabs(n[2] - 1.0f) < 1e-6f;
    return bAttr && bNormal ? 0 : 1;
}
