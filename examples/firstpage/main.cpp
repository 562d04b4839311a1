// A unit sphere in a GLFW window; each frame queries the pixel under the
// pointer and prints its depth, normal, curvatures k1, k2 and triangle.
#include <GLFW/glfw3.h>
#include <cmath>
#include <cstdio>
#include <surfquery/surfquery.hpp>
#include <vector>

int main()
{
    GLFWwindow* pWindow = nullptr;
    if (!glfwInit() || !(pWindow = glfwCreateWindow(400, 400, "surfquery first page", nullptr, nullptr)))
        return 1;
    glfwMakeContextCurrent(pWindow); // the library needs the context current

    // Poles on the y axis, 47 rings of 96 vertices: counter-clockwise seen
    // from outside. Each vertex carries its own index in texture set 0.
    const int R = 48, S = 96, n = 2 + (R - 1) * S;
    std::vector<float> pos = {0, 1, 0}, ids(n);
    std::vector<unsigned> tri;
    for (int i = 1; i < R; ++i)
        for (int j = 0; j < S; ++j)
        {
            const float t = 3.14159265f * i / R, p = 6.2831853f * j / S;
            pos.insert(pos.end(), {std::sin(t) * std::cos(p), std::cos(t), -std::sin(t) * std::sin(p)});
        }
    pos.insert(pos.end(), {0, -1, 0});
    auto V = [&](int i, int j) { return i == 0 ? 0u : i == R ? unsigned(n - 1) : unsigned(1 + (i - 1) * S + j % S); };
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < S; ++j)
        {
            if (i > 0)
                tri.insert(tri.end(), {V(i, j), V(i + 1, j), V(i, j + 1)});
            if (i < R - 1)
                tri.insert(tri.end(), {V(i, j + 1), V(i + 1, j), V(i + 1, j + 1)});
        }
    for (int v = 0; v < n; ++v)
        ids[v] = float(v);
    glEnableClientState(GL_VERTEX_ARRAY); // the callbacks draw from these arrays
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, pos.data());
    glTexCoordPointer(1, GL_FLOAT, 0, ids.data());

    surfquery::Manager m;
    surfquery::Object* pSphere = nullptr;
    if (!m.ready() || m.setOutputs({OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, OUT_HIT}) != 0 ||
        m.setInputBindings({{ATTR_TEXCOORD0, 1}}) != 0 || m.createObject(&pSphere) != 0 ||
        pSphere->setPreVSDeform(g_szIdentityPreVSDeform) != 0 || pSphere->setVertices(pos) != 0 ||
        pSphere->setTriangles(std::vector<int>(tri.begin(), tri.end())) != 0)
        return std::printf("set-up failed: %s\n", m.errorText()), 1;
    // The encode pass needs each vertex once; the query draws the triangles.
    pSphere->setEncodeCallback([&](surfquery::Object&) { glDrawArrays(GL_POINTS, 0, n); });
    pSphere->setQueryCallback([&](surfquery::Object&)
                              { glDrawElements(GL_TRIANGLES, GLsizei(tri.size()), GL_UNSIGNED_INT, tri.data()); });

    // Camera: 53 degrees, planes 0.1 and 10; the query takes the planes from it.
    glMatrixMode(GL_PROJECTION);
    glFrustum(-0.05, 0.05, -0.05, 0.05, 0.1, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.0f, 0.0f, -3.0f);
    surfquery::Results r;
    while (!glfwWindowShouldClose(pWindow))
    {
        double dx = -1, dy = -1;
        glfwGetCursorPos(pWindow, &dx, &dy); // rows from the top, as SetRegion takes them
        const int x = int(dx), y = int(dy);
        if (x >= 0 && y >= 0 && x < 400 && y < 400 && m.setRegion(x, y, x, y) == 0 && m.runQuery() == 0 &&
            m.getResults(r) == 0 && r.at(OUT_DEPTH, 0, x, y) > 0.0f)
            std::printf("pixel %d %d: depth %.6f normal %.4f %.4f %.4f k1 %.4f k2 %.4f triangle %d\n", x, y,
                        r.at(OUT_DEPTH, 0, x, y), r.at(OUT_NORMAL, 0, x, y), r.at(OUT_NORMAL, 1, x, y),
                        r.at(OUT_NORMAL, 2, x, y), r.at(OUT_CURVATURE, 3, x, y), r.at(OUT_CURVATURE, 7, x, y),
                        int(r.at(OUT_HIT, 1, x, y))); // OUT_HIT: object, triangle, b1, b2
        std::fflush(stdout);
        m.render(); // the library's own display of every object
        glfwSwapBuffers(pWindow);
        glfwPollEvents();
    }
    glfwTerminate();
}
