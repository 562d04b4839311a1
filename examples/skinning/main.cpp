// skinning: a tube bent by three bones whose matrices change every frame,
// picked under the pointer with the C++ face of surfquery.
//
// The bone matrices reach the query's pre-deformation as the parameter
// array g_mBones; the query skins the tube on the GPU and derives its
// normals and curvatures from the skinned positions. The window then draws
// the tube lit through the library's own view of the deformed object, so
// it shows exactly the surface the query saw. Every frame the pixel under
// the pointer is queried; the picked point's normal (yellow) and principal
// directions (red: k1, green: k2) are drawn there, and printed whenever the
// pointer moves.
//
// Usage: skinning [--time T]   (T: show the pose at T seconds, frozen)
// Keys: q or Esc quits.
#include "SkinnedTube.h"
#include <surfquery/surfquery.hpp>

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int kSize = 600;
constexpr float kNear = 1.0f, kFar = 20.0f;

struct App
{
    std::unique_ptr<surfquery::Manager> pManager;
    surfquery::Object* pTube = nullptr;
    skinning::Tube tube;
    skinning::TubeBuffers buffers;
    surfquery::Results results;
    GLuint uProgram = 0;
    int x = -1, y = -1;  // pointer, rows from the top
    bool bMoved = false; // print the next pick
    double fFrozen = -1; // --time, or -1 to animate
    int iWidth = kSize, iHeight = kSize;
};
App g_App;

// The window's shader: position and normal from the query's own maps
// (fDeformedVertex, whose text the library gives), Blinn-Phong lighting
// from a light fixed to the camera.
const char* const kFragment =
    "#version 120\n"
    "varying vec3 g_vNormal;\n"
    "varying vec3 g_vEye;\n"
    "void main()\n"
    "{\n"
    "  vec3 n = normalize( g_vNormal );\n"
    "  vec3 l = normalize( vec3( 0.4, 0.7, 1.0 ) );\n"
    "  vec3 h = normalize( l + normalize( -g_vEye ) );\n"
    "  float d = max( dot( n, l ), 0.0 );\n"
    "  float s = pow( max( dot( n, h ), 0.0 ), 40.0 );\n"
    "  gl_FragColor = vec4( vec3( 0.2, 0.45, 0.85 ) * ( 0.15 + 0.85 * d ) + vec3( 0.35 * s ), "
    "1.0 );\n"
    "}\n";

std::string VertexShader()
{
    return std::string("#version 120\n") + surfquery::Object::deformedVertexSource() +
           "varying vec3 g_vNormal;\n"
           "varying vec3 g_vEye;\n"
           "void main()\n"
           "{\n"
           "  vec4 p;\n"
           "  vec3 n;\n"
           "  fDeformedVertex( gl_MultiTexCoord1.x, p, n );\n"
           "  g_vNormal = gl_NormalMatrix * n;\n"
           "  g_vEye = vec3( gl_ModelViewMatrix * p );\n"
           "  gl_Position = gl_ModelViewProjectionMatrix * p;\n"
           "}\n";
}

GLuint BuildProgram()
{
    const std::string vs = VertexShader();
    const char* src[2] = {vs.c_str(), kFragment};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const GLuint p = glCreateProgram();
    for (int i = 0; i < 2; ++i)
    {
        const GLuint s = glCreateShader(types[i]);
        glShaderSource(s, 1, &src[i], nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048] = "";
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        std::fprintf(stderr, "skinning: the window's shader did not build:\n%s\n", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// The query: depth, normal and curvature of the skinned tube.
bool SetUpQuery(App& a)
{
    a.pManager = std::make_unique<surfquery::Manager>();
    surfquery::Manager& m = *a.pManager;
    if (!m.ready() || m.setOutputs({OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE}) != 0 ||
        m.setInputBindings({{ATTR_TEXCOORD1, 1}, {ATTR_TEXCOORD2, 3}, {ATTR_TEXCOORD3, 3}}) != 0 ||
        m.loadGeometryPrograms() != 0 || m.createObject(&a.pTube) != 0)
    {
        std::fprintf(stderr, "skinning: the query could not be set up %s\n", m.geometryLog());
        return false;
    }
    const skinning::TubeBuffers& b = a.buffers;
    a.pTube->setEncodeCallback([&b](surfquery::Object&) { skinning::Draw(b, true); });
    a.pTube->setQueryCallback([&b](surfquery::Object&) { skinning::Draw(b); });
    if (a.pTube->setPreVSDeform(skinning::SkinDeformation()) != 0 || a.pTube->setVertices(a.tube.pos) != 0 ||
        a.pTube->setTriangles(a.tube.tri) != 0)
    {
        std::fprintf(stderr, "skinning: the tube could not be set up\n%s\n", a.pTube->buildLog());
        return false;
    }
    return true;
}

// Joint angles at time t: the first joint sways a little, the other two
// bend the tube back and forth out of phase.
std::vector<float> Pose(double t, float fLength)
{
    const double angles[skinning::kBones] = {0.25 * std::sin(0.7 * t), 0.8 * std::sin(t),
                                             0.9 * std::sin(1.3 * t + 1.0)};
    return skinning::BoneMatrices(angles, fLength);
}

// Draws the tube as the last query left it.
void DrawTube(App& a)
{
    if (a.pTube->applyDeformation(a.uProgram) == 0)
        skinning::Draw(a.buffers);
    glUseProgram(0);
}

// The picked point's normal and principal directions, from the point the
// query's depth unprojects to.
void DrawPick(const App& a, const double* p)
{
    const surfquery::Results& r = a.results;
    const struct
    {
        int iKind, iFirst;
        float rgb[3];
    } kArrows[] = {{OUT_NORMAL, 0, {1.0f, 0.9f, 0.1f}},
                   {OUT_CURVATURE, 0, {1.0f, 0.2f, 0.2f}},
                   {OUT_CURVATURE, 4, {0.2f, 1.0f, 0.3f}}};
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    for (const auto& arrow : kArrows)
    {
        float d[3];
        for (int c = 0; c < 3; ++c)
            d[c] = 0.45f * r.at(arrow.iKind, arrow.iFirst + c, a.x, a.y);
        glColor3fv(arrow.rgb);
        glVertex3dv(p);
        glVertex3d(p[0] + d[0], p[1] + d[1], p[2] + d[2]);
    }
    glEnd();
    glPopAttrib();
}

void PrintPick(const App& a)
{
    const surfquery::Results& r = a.results;
    auto v = [&](int iKind, int c) { return r.at(iKind, c, a.x, a.y); };
    const float n[3] = {v(OUT_NORMAL, 0), v(OUT_NORMAL, 1), v(OUT_NORMAL, 2)};
    const float fLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (fLength == 0.0f)
    {
        std::printf("pixel (%d, %d): no surface\n", a.x, a.y);
        return;
    }
    std::printf("pixel (%d, %d): normal (%.3f, %.3f, %.3f) |n| = %.4f; k1 %.3f along (%.3f, %.3f, %.3f); "
                "k2 %.3f along (%.3f, %.3f, %.3f)\n",
                a.x, a.y, n[0], n[1], n[2], fLength, v(OUT_CURVATURE, 3), v(OUT_CURVATURE, 0), v(OUT_CURVATURE, 1),
                v(OUT_CURVATURE, 2), v(OUT_CURVATURE, 7), v(OUT_CURVATURE, 4), v(OUT_CURVATURE, 5),
                v(OUT_CURVATURE, 6));
}

void Display()
{
    App& a = g_App;
    const double t = a.fFrozen >= 0 ? a.fFrozen : glutGet(GLUT_ELAPSED_TIME) / 1000.0;
    a.pTube->setDeformParameter("g_mBones", 16, Pose(t, a.tube.fLength));
    a.pManager->runQuery(); // skins the tube and derives its geometry, for the window too
    a.pManager->getResults(a.results);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawTube(a);
    if (a.x >= 0)
    {
        const float fDepth = a.results.at(OUT_DEPTH, 0, a.x, a.y);
        GLdouble mv[16], pr[16], p[3];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        if (fDepth > 0.0f &&
            gluUnProject(a.x + 0.5, a.iHeight - a.y - 0.5, fDepth, mv, pr, vp, &p[0], &p[1], &p[2]) == GL_TRUE)
            DrawPick(a, p);
        if (a.bMoved)
            PrintPick(a);
        a.bMoved = false;
    }
    glutSwapBuffers();
}

void Reshape(int w, int h)
{
    App& a = g_App;
    a.iWidth = w;
    a.iHeight = h > 0 ? h : 1;
    glViewport(0, 0, w, a.iHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, static_cast<double>(w) / a.iHeight, kNear, kFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.4, 4.6, 0.0, 0.4, 0.0, 0.0, 1.0, 0.0);
    a.pManager->setNearPlane(kNear);
    a.pManager->setFarPlane(kFar);
    // The pick projection follows the new projection; before the pointer
    // enters, the query still runs (at the corner) for the window's view.
    a.pManager->setRegion(std::max(a.x, 0), std::max(a.y, 0), std::max(a.x, 0), std::max(a.y, 0));
}

void Motion(int x, int y)
{
    App& a = g_App;
    a.x = x;
    a.y = y;
    a.bMoved = true;
    a.pManager->setRegion(x, y, x, y);
}

void Keyboard(unsigned char key, int, int)
{
    if (key != 'q' && key != 27)
        return;
    // The manager's GL objects go while the context is current.
    App& a = g_App;
    a.pManager.reset();
    skinning::Release(a.buffers);
    glDeleteProgram(a.uProgram);
    std::exit(0);
}
} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    glutInit(&argc, argv);
    App& a = g_App;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--time") == 0 && i + 1 < argc)
            a.fFrozen = std::atof(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: skinning [--time T]\n");
            return 1;
        }
    }
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kSize, kSize);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("skinning");
    if (glewInit() != GLEW_OK)
    {
        std::fprintf(stderr, "skinning: GLEW could not be initialised\n");
        return 1;
    }
    a.tube = skinning::MakeTube(97, 32, 3.0f, 0.3f);
    a.buffers = skinning::Upload(a.tube);
    a.uProgram = BuildProgram();
    if (a.uProgram == 0 || !SetUpQuery(a))
        return 1;
    std::printf("skinning: %d vertices, %d triangles, %d bones\n", a.tube.Vertices(), a.tube.Triangles(),
                skinning::kBones);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.08f, 0.08f, 0.1f, 1.0f);
    glutDisplayFunc(Display);
    glutIdleFunc(Display);
    glutReshapeFunc(Reshape);
    glutPassiveMotionFunc(Motion);
    glutKeyboardFunc(Keyboard);
    glutMainLoop();
    return 0;
}
