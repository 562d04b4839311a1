// The caller's OpenGL state: every public operation gives it back whole,
// and no caller state (polygon mode, culling, clip planes, sampler objects,
// depth range, texture matrix) changes a derived map or a result beyond what
// the window itself shows.
#include "meshgen.h"
#include "query_scene.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>
#include <surfquery/surfquery.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Checks that the library's calls hand the caller's OpenGL state back and that this state does not
// leak into derived maps or results. CallerState sets values far from the defaults, Snap reads the
// state into a named list, and Differences compares the lists from before and after a call, which
// ExpectStateKept does for a table of calls in order. Other tests make and query a sphere under
// one setting at a time and compare it bit for bit with a calm run, or compare clipped queries
// with a reference render. The callbacks draw through this pointer, so it must point at a living
// mesh whenever one of them runs.
const sqtest::MESH* g_pMesh = nullptr;

// Draws the mesh's triangles, each vertex with its index in texture set 1.
void DrawMesh(CIntObj*)
{
    glBegin(GL_TRIANGLES);
    for (int v : g_pMesh->vTri)
    {
        // glVertex takes the attributes current at that moment, so the index has to be set before
        // the position. Texture set 1 is the attribute the tests bind to slot 1, the index slot.
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(v));
        glVertex3fv(&g_pMesh->vPos[3 * static_cast<size_t>(v)]);
    }
    glEnd();
}
// The three callbacks differ only in the signatures the setters ask for; each ignores its further
// arguments and draws the same triangles, so the encode, query and custom passes see the same
// geometry.
void EncodeMesh(CIntObj* pObj, int)
{
    DrawMesh(pObj);
}
void QueryMesh(CIntObj* pObj, int, int)
{
    DrawMesh(pObj);
}
void CustomMesh(CIntObj* pObj, int)
{
    DrawMesh(pObj);
}

// Moves nothing, yet gives the object a pre-deformation to switch on and off, which is how the
// clip tests run the same scene with and without the encode pass.
const char kIdentity[] = "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  return In;\n}\n";
// The identity in effect, declaring the parameter and textures the tables
// set (their values only move the position map's w, which nothing reads).
const char kReadsParameters[] = "uniform float g_fAmount;\n"
                                "uniform sampler2D g_sBump;\n"
                                "uniform sampler2D g_sWear;\n"
                                "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                                "  Out.vPos.w += g_fAmount * (texture2DLod(g_sBump, vec2(0.5), 0.0).r +\n"
                                "                             texture2DLod(g_sWear, vec2(0.5), 0.0).r);\n"
                                "  return Out;\n}\n";
const char kPostIdentity[] = "PSDEFORM fPostVSDeform( PSDEFORM In )\n{\n  return In;\n}\n";
const char kPixelIdentity[] = "PSDEFORM fPSDeform( PSDEFORM In )\n{\n  return In;\n}\n";

// ---------------------------------------------------------------------------
// A snapshot of the caller's state: one named list of numbers per entry.

struct Snapshot
{
    // A list rather than a map: two snapshots are compared position by position, so Snap has to
    // add its entries in the same order at each call.
    std::vector<std::pair<std::string, std::vector<double>>> entries;

    void Add(const std::string& sName, std::vector<double> v) { entries.emplace_back(sName, std::move(v)); }
    void Ints(const char* szName, GLenum e, int n)
    {
        // GL writes as many values as the state has, whatever n says, so the array holds 16,
        // enough for a matrix; n only chooses how many are kept and must not exceed 16.
        GLint v[16] = {};
        glGetIntegerv(e, v);
        Add(szName, std::vector<double>(v, v + n));
    }
    void Floats(const char* szName, GLenum e, int n)
    {
        GLfloat v[16] = {};
        glGetFloatv(e, v);
        Add(szName, std::vector<double>(v, v + n));
    }
    void Enabled(const char* szName, GLenum e) { Add(szName, {static_cast<double>(glIsEnabled(e))}); }
};

std::string Hex(GLenum e)
{
    std::ostringstream s;
    s << "0x" << std::hex << e;
    return s.str();
}

// Texture unit u: 2D binding, sampler; for the fixed-function units also
// the environment mode, the 2D enable and the texture matrix.
void SnapUnit(Snapshot& s, int u)
{
    const std::string sUnit = "unit " + std::to_string(u) + " ";
    // The queries below act on the active unit, so this function leaves unit u active; Snap puts
    // the caller's unit back after its last call.
    glActiveTexture(GL_TEXTURE0 + u);
    GLint v[2] = {0, 0};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v[0]);
    glGetIntegerv(GL_SAMPLER_BINDING, &v[1]);
    s.Add(sUnit + "2D binding, sampler", {double(v[0]), double(v[1])});
    // Fixed-function texture state exists only on the low units. Asking for it on a higher one can
    // raise a GL error, which would then show up in the snapshot's own error entry.
    if (u >= 8)
        return;
    GLint iEnv = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &iEnv);
    s.Add(sUnit + "env mode, 2D enabled, texgen S",
          {double(iEnv), double(glIsEnabled(GL_TEXTURE_2D)), double(glIsEnabled(GL_TEXTURE_GEN_S))});
    s.Floats((sUnit + "texture matrix").c_str(), GL_TEXTURE_MATRIX, 16);
}

Snapshot Snap()
{
    Snapshot s;
    GLint iActive = 0, iUnits = 0;
    // Read before the first SnapUnit moves the active unit; read later, it would record the
    // snapshot's own doing instead of the caller's choice.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
    s.Add("active unit", {double(iActive)});
    for (int u = 0; u < 16; ++u)
        SnapUnit(s, u);
    // Besides the first sixteen units the last two are recorded: with 192 combined units these are
    // 190 and 191. ApplyDeformation is allowed to change both, so the other calls must be seen to
    // leave them alone.
    SnapUnit(s, iUnits - 2);
    SnapUnit(s, iUnits - 1);
    // Without this the snapshot itself would change the state, and the call under test would start
    // from another active unit than the one recorded.
    glActiveTexture(static_cast<GLenum>(iActive));

    // The last column is the number of values kept. Polygon mode has two, front and back, since
    // CallerState gives the faces different modes and a restore that set both alike must be
    // noticed.
    const struct
    {
        const char* szName;
        GLenum e;
        int n;
    } kInts[] = {
        {"draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, 1},
        {"read framebuffer", GL_READ_FRAMEBUFFER_BINDING, 1},
        {"renderbuffer", GL_RENDERBUFFER_BINDING, 1},
        {"current program", GL_CURRENT_PROGRAM, 1},
        {"client active unit", GL_CLIENT_ACTIVE_TEXTURE, 1},
        {"array buffer", GL_ARRAY_BUFFER_BINDING, 1},
        {"element buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING, 1},
        {"pack buffer", GL_PIXEL_PACK_BUFFER_BINDING, 1},
        {"unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING, 1},
        {"pack alignment", GL_PACK_ALIGNMENT, 1},
        {"pack row length", GL_PACK_ROW_LENGTH, 1},
        {"pack skip rows", GL_PACK_SKIP_ROWS, 1},
        {"pack skip pixels", GL_PACK_SKIP_PIXELS, 1},
        {"pack swap bytes", GL_PACK_SWAP_BYTES, 1},
        {"unpack alignment", GL_UNPACK_ALIGNMENT, 1},
        {"unpack row length", GL_UNPACK_ROW_LENGTH, 1},
        {"unpack skip rows", GL_UNPACK_SKIP_ROWS, 1},
        {"unpack skip pixels", GL_UNPACK_SKIP_PIXELS, 1},
        {"unpack swap bytes", GL_UNPACK_SWAP_BYTES, 1},
        {"matrix mode", GL_MATRIX_MODE, 1},
        {"polygon mode", GL_POLYGON_MODE, 2},
        {"cull face", GL_CULL_FACE_MODE, 1},
        {"front face", GL_FRONT_FACE, 1},
        {"depth func", GL_DEPTH_FUNC, 1},
        {"depth mask", GL_DEPTH_WRITEMASK, 1},
        {"clip origin", GL_CLIP_ORIGIN, 1},
        {"clip depth mode", GL_CLIP_DEPTH_MODE, 1},
        {"viewport", GL_VIEWPORT, 4},
        {"scissor box", GL_SCISSOR_BOX, 4},
        {"colour mask", GL_COLOR_WRITEMASK, 4},
        {"blend src", GL_BLEND_SRC_RGB, 1},
        {"blend dst", GL_BLEND_DST_RGB, 1},
        {"draw buffer", GL_DRAW_BUFFER, 1},
        {"read buffer", GL_READ_BUFFER, 1},
        {"shade model", GL_SHADE_MODEL, 1},
        {"vertex colour clamp", GL_CLAMP_VERTEX_COLOR, 1},
        {"fragment colour clamp", GL_CLAMP_FRAGMENT_COLOR, 1},
    };
    for (const auto& e : kInts)
        s.Ints(e.szName, e.e, e.n);
    const struct
    {
        const char* szName;
        GLenum e;
        int n;
    } kFloats[] = {
        {"depth range", GL_DEPTH_RANGE, 2},       {"clear colour", GL_COLOR_CLEAR_VALUE, 4},
        {"clear depth", GL_DEPTH_CLEAR_VALUE, 1}, {"point size", GL_POINT_SIZE, 1},
        {"line width", GL_LINE_WIDTH, 1},         {"current colour", GL_CURRENT_COLOR, 4},
        {"modelview", GL_MODELVIEW_MATRIX, 16},   {"projection", GL_PROJECTION_MATRIX, 16},
    };
    for (const auto& e : kFloats)
        s.Floats(e.szName, e.e, e.n);
    // Image units are indexed state, read through glGetIntegeri_v with the unit as index. The six
    // values are kept as one entry, so a binding restored with another level, access or format
    // also counts as changed.
    GLint iImage[6] = {};
    const GLenum kImage[6] = {GL_IMAGE_BINDING_NAME,  GL_IMAGE_BINDING_LEVEL,  GL_IMAGE_BINDING_LAYERED,
                              GL_IMAGE_BINDING_LAYER, GL_IMAGE_BINDING_ACCESS, GL_IMAGE_BINDING_FORMAT};
    for (int i = 0; i < 6; ++i)
        glGetIntegeri_v(kImage[i], 0, &iImage[i]);
    s.Add("image unit 0", std::vector<double>(iImage, iImage + 6));
    for (GLenum e :
         {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_LIGHTING, GL_FOG,
          GL_COLOR_LOGIC_OP, GL_POLYGON_OFFSET_FILL, GL_DEPTH_CLAMP, GL_RASTERIZER_DISCARD, GL_POINT_SMOOTH,
          GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_PROGRAM_POINT_SIZE, GL_POINT_SPRITE, GL_COLOR_SUM})
        s.Enabled(("enabled " + Hex(e)).c_str(), e);
    for (int i = 0; i < 8; ++i)
        s.Enabled(("clip plane " + std::to_string(i)).c_str(), GL_CLIP_PLANE0 + i);
    // GL keeps the equation in eye space, transformed by the modelview of the moment it was given.
    // A library call that read it and gave it back under another modelview would therefore show
    // here.
    GLdouble eq[4] = {};
    glGetClipPlane(GL_CLIP_PLANE0, eq);
    s.Add("clip plane 0 equation", std::vector<double>(eq, eq + 4));
    // glGetError also clears the flag it reports. The snapshot before a call thus takes away an
    // older error, and one raised by the call itself appears as a difference in the snapshot after
    // it. It stands last so that errors of the queries above are caught too.
    s.Add("GL error", {double(glGetError())});
    return s;
}

// The names of the entries that differ, those named in allowed aside.
std::string Differences(const Snapshot& a, const Snapshot& b, const std::vector<std::string>& allowed = {})
{
    std::string s;
    // Values are compared exactly: both snapshots read the same state, and a value that was saved
    // and put back has no reason to differ in its last digit. An allowed name has to match the
    // whole entry name.
    for (size_t i = 0; i < a.entries.size() && i < b.entries.size(); ++i)
        if (a.entries[i].second != b.entries[i].second &&
            std::find(allowed.begin(), allowed.end(), a.entries[i].first) == allowed.end())
        {
            // Gives one line for each changed entry, old values first, such as "pack alignment:
            // 1.000000 -> 4.000000", so that a failing test tells which state was lost and what
            // replaced it.
            s += "\n  " + a.entries[i].first + ":";
            for (double v : a.entries[i].second)
                s += " " + std::to_string(v);
            s += " ->";
            for (double v : b.entries[i].second)
                s += " " + std::to_string(v);
        }
    return s;
}

// ---------------------------------------------------------------------------
// A caller whose state differs from the defaults wherever the library might
// touch it: objects of its own bound everywhere, non-default settings.

struct CallerState
{
    // Textures 0 to 15 go to the units of the same number and texture 16 to the last unit. The
    // names are made by Make and stay the same between rounds; Set and Unset only bind and unbind
    // them.
    GLuint uTextures[17] = {}, uSamplers[3] = {}, uBuffers[2] = {}, uFramebuffer = 0, uImage = 0, uProgram = 0;
    int iLastUnit = 0;

    void Make()
    {
        GLint iUnits = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
        iLastUnit = iUnits - 1;
        glGenTextures(17, uTextures);
        for (GLuint u : uTextures)
        {
            glBindTexture(GL_TEXTURE_2D, u);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glGenTextures(1, &uImage);
        glBindTexture(GL_TEXTURE_2D, uImage);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenSamplers(3, uSamplers);
        // These samplers ask for mipmaps while the library's and the caller's textures may have
        // one level only. Such a texture counts as incomplete, so a pass that left the caller's
        // sampler bound would read wrong values rather than pass by luck.
        for (GLuint u : uSamplers)
            glSamplerParameteri(u, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glGenBuffers(2, uBuffers);
        for (GLuint u : uBuffers)
        {
            // A generated name becomes a buffer object when it is first bound; the 64 bytes give
            // it storage, so that it is a real object wherever Set binds it later.
            glBindBuffer(GL_ARRAY_BUFFER, u);
            glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenFramebuffers(1, &uFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, uFramebuffer);
        // The same texture serves as colour attachment here and on image unit 0 in Set. The
        // attachment makes this framebuffer one that can be drawn into during the second round of
        // ExpectStateKept.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, uImage, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::string log;
        uProgram = sqtest::BuildProgram("void main() { gl_Position = ftransform(); }",
                                        "void main() { gl_FragColor = vec4(0.5); }", &log);
        EXPECT_EQ(log, "");
    }
    void Release()
    {
        glDeleteTextures(17, uTextures);
        glDeleteTextures(1, &uImage);
        glDeleteSamplers(3, uSamplers);
        glDeleteBuffers(2, uBuffers);
        glDeleteFramebuffers(1, &uFramebuffer);
        glDeleteProgram(uProgram);
    }
    // Sets the state; Unset() puts the defaults back.
    void Set(bool bFramebuffer) const
    {
        // Saves both attribute stacks, so each Set needs exactly one Unset before the next; the
        // stacks are shallow and would overflow in a long table otherwise.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        for (int u = 0; u < 17; ++u)
        {
            // Index 16 stands for the last unit, the others for themselves: u = 15 binds on unit
            // 15, u = 16 on iLastUnit.
            glActiveTexture(GL_TEXTURE0 + (u < 16 ? u : iLastUnit));
            glBindTexture(GL_TEXTURE_2D, uTextures[u]);
            if (u < 8)
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, u % 2 ? GL_ADD : GL_MODULATE);
        }
        // A sampler object overrides the filter and wrap settings of the texture on its unit. The
        // three sit on the first unit, on one in the middle and on the last, so a restore limited
        // to unit 0 would be found out.
        glBindSampler(0, uSamplers[0]);
        glBindSampler(3, uSamplers[1]);
        glBindSampler(iLastUnit, uSamplers[2]);
        glActiveTexture(GL_TEXTURE3);
        glEnable(GL_TEXTURE_2D);
        // In texture mode the matrix calls act on the stack of the active unit, so the unit is
        // chosen first: unit 3 gets the scale, unit 0 the translation. Two different matrices also
        // reveal a restore that mixes the units up.
        glMatrixMode(GL_TEXTURE);
        glScalef(2.0f, 3.0f, 1.0f);
        glActiveTexture(GL_TEXTURE0);
        glMatrixMode(GL_TEXTURE);
        glTranslatef(0.25f, 0.5f, 0.0f);
        glMatrixMode(GL_MODELVIEW);
        // The active unit (5) and the client unit (2) differ from each other and from the default
        // 0, so neither can be taken for the other or for a reset.
        glActiveTexture(GL_TEXTURE5);
        glClientActiveTexture(GL_TEXTURE2);
        glBindImageTexture(0, uImage, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
        glBindBuffer(GL_ARRAY_BUFFER, uBuffers[0]);
        // While a pack or unpack buffer is bound, GL takes the pointers of pixel transfers as
        // offsets into it. A library call that reads back or uploads without unbinding these would
        // work on the caller's 64-byte buffers instead of its own memory.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, uBuffers[0]);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, uBuffers[1]);
        // Row length, skips and alignment shift where each row of a transfer lies in memory, so an
        // upload or read-back that trusted the defaults would misplace its data.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 3);
        glPixelStorei(GL_PACK_SKIP_ROWS, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
        glUseProgram(uProgram);
        if (bFramebuffer)
            glBindFramebuffer(GL_FRAMEBUFFER, uFramebuffer);
        glPolygonMode(GL_FRONT, GL_LINE);
        glPolygonMode(GL_BACK, GL_POINT);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glFrontFace(GL_CW);
        // Keeps the points with -x >= 0 in the object space of the current modelview. Vertices
        // laid out in a map by index would lose about half their number to such a plane if a pass
        // left it on.
        const GLdouble eq[4] = {-1.0, 0.0, 0.0, 0.0};
        glClipPlane(GL_CLIP_PLANE0, eq);
        glEnable(GL_CLIP_PLANE0);
        // Plane 5 is enabled without an equation of its own; the initial one is (0, 0, 0, 0),
        // which cuts nothing. It tests the enable flag apart from the equation.
        glEnable(GL_CLIP_PLANE5);
        glDepthRange(0.2, 0.7);
        // After a clear to depth 1 no fragment is greater, so a pass that used this function as it
        // stands, or the closed depth mask, would draw or store nothing.
        glDepthFunc(GL_GREATER);
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glEnable(GL_LIGHTING);
        glEnable(GL_FOG);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_DEPTH_CLAMP);
        glEnable(GL_TEXTURE_GEN_S);
        // With discard on, primitives never reach the rasteriser, and clears are dropped as well.
        // A pass that does not turn it off leaves its target as it was.
        glEnable(GL_RASTERIZER_DISCARD);
        glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
        glColor4f(0.6f, 0.7f, 0.8f, 0.9f);
        glPointSize(3.0f);
        glLineWidth(2.0f);
        glShadeModel(GL_FLAT);
        glClampColor(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
        glViewport(10, 20, 300, 400);
        // The attribute stacks hold the matrix mode but not the matrices, so these two matrices
        // are not brought back by the pops in Unset. The frustum also differs from the
        // orthographic camera the tests load.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 20);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -4.0f);
    }
    void Unset() const
    {
        // The current program and the framebuffer binding belong to no attribute group, so they
        // are put back by hand. The texture bindings and fixed-function settings made in Set come
        // back with the pops below.
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindSampler(0, 0);
        glBindSampler(3, 0);
        glBindSampler(iLastUnit, 0);
        glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPopClientAttrib();
        glPopAttrib();
        glDisable(GL_RASTERIZER_DISCARD);
        // Units 0 and 3 are those whose texture matrix Set changed. The pops restore which matrix
        // stack is current, not what it holds, so a scale or translation left here would add up
        // from one call in the table to the next.
        for (GLenum eUnit : {GL_TEXTURE0, GL_TEXTURE3})
        {
            glActiveTexture(eUnit);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
        }
        glMatrixMode(GL_MODELVIEW);
        sqtest::ResetState();
    }
};

// Holds the sphere, its texture coordinates and the hostile caller state shared by the tests
// below. Managers are locals of the tests, so they are gone before TearDown releases the caller's
// objects.
class CallerStateTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_Mesh = sqtest::MakeIcosphere(3);
        // Texture coordinates for the tangent frames: longitude and height.
        for (int v = 0; v < m_Mesh.NumVertices(); ++v)
        {
            const float* p = &m_Mesh.vPos[3 * static_cast<size_t>(v)];
            // One (u, v) pair for each vertex, in vertex order: the point (0, 1, 0) gets u = pi /
            // 2 and v = 0. The longitude jumps from pi to -pi at the seam, which does not matter
            // here, as runs are compared with each other and not with exact tangents.
            m_UV.push_back(std::atan2(p[1], p[0]));
            m_UV.push_back(p[2]);
        }
        g_pMesh = &m_Mesh;
        m_Caller.Make();
    }
    void TearDown() override
    {
        m_Caller.Release();
        GLTest::TearDown();
    }
    // A ready manager with normals and curvature chosen, the geometry
    // programs loaded, and the camera's region set.
    std::unique_ptr<CIntManager> MakeManager(const int* pKinds)
    {
        auto m = std::make_unique<CIntManager>();
        EXPECT_TRUE(m->m_bReady);
        EXPECT_EQ(m->SetOutputs(pKinds), 0);
        // Texture set 1 feeds slot 1, the index slot, and matches what DrawMesh sends. Without an
        // attribute on that slot the object's programs cannot be built. LIST_END closes the list.
        const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {LIST_END, 0}};
        EXPECT_EQ(m->SetInputBindings(bindings), 0);
        EXPECT_EQ(m->LoadGeometryPrograms(), 0);
        return m;
    }
    // A sphere object with callbacks, mesh and the identity pre-deformation.
    CIntObj* MakeSphere(CIntManager& m)
    {
        // The ASSERT macros return without a value and cannot stand in a function that returns a
        // pointer, so the failure is recorded with EXPECT and null is returned by hand.
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        if (pObj == nullptr)
            return nullptr;
        pObj->SetEncodeCallback(EncodeMesh);
        pObj->SetQueryCallbacks(QueryMesh, CustomMesh);
        EXPECT_EQ(pObj->SetVertices(m_Mesh.vPos.data(), m_UV.data(), nullptr, m_Mesh.NumVertices()), 0);
        EXPECT_EQ(pObj->SetTriangles(m_Mesh.vTri.data(), m_Mesh.NumTriangles()), 0);
        EXPECT_EQ(pObj->SetPreVSDeform(kIdentity), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        return pObj;
    }
    // A fresh sphere made and queried under the state that fnSet sets
    // (none: the defaults): its derived maps and the query's targets.
    struct RUN
    {
        // Each inner vector is one map or one target. The position in the list says which, so two
        // runs can be compared only when the same manager outputs made them.
        std::vector<std::vector<float>> maps, targets;
    };
    RUN RunFresh(CIntManager& m, void (*fnSet)());
    sqtest::MESH m_Mesh;
    std::vector<float> m_UV;
    CallerState m_Caller;
};

// Loads an orthographic view of [-1.5, 1.5]^2 from (0, 0, 5) into the whole
// window and tells the manager its planes.
void SphereCamera(CIntManager& m)
{
    glViewport(0, 0, sqtest::kWindowSize, sqtest::kWindowSize);
    sqtest::LoadOrthoView(1.5, &m);
}

// The current projection and modelview, for the calls that take a camera.
struct CAMERA
{
    float P[16], MV[16];
};
// Reads whatever matrices are current at the call. Inside a row of ExpectStateKept those are the
// frustum and translation of CallerState, not the camera the test loaded before.
CAMERA CurrentCamera()
{
    CAMERA c;
    glGetFloatv(GL_PROJECTION_MATRIX, c.P);
    glGetFloatv(GL_MODELVIEW_MATRIX, c.MV);
    return c;
}

// One public call and the snapshot entries it may change (none but for
// ApplyDeformation, which leaves its bindings for the application's draws).
struct OP
{
    // The names in changes must be spelled as Snap writes them, such as "unit 8 2D binding,
    // sampler"; a name that matches no entry allows nothing.
    const char* szName;
    std::function<void()> fn;
    std::vector<std::string> changes;
};

// A copy of szText in array new, as the group texts of FlushTargetGroup are.
char* NewText(const char* szText)
{
    char* p = new char[std::strlen(szText) + 1];
    std::strcpy(p, szText);
    return p;
}

// Runs every call of ops in order under the caller's state, with and
// without the caller's framebuffer bound, and compares the snapshots before
// and after each; fnBetween runs between the two rounds.
void ExpectStateKept(const CallerState& caller, const std::vector<OP>& ops, const std::function<void()>& fnBetween)
{
    // The objects live on from the first round into the second, so the table has to work from the
    // state its own last row leaves, as mended by fnBetween.
    for (bool bFramebuffer : {false, true})
    {
        for (const OP& op : ops)
        {
            // The caller's state is set afresh for each row, so a row that loses some of it fails
            // alone and does not spoil the rows behind it.
            caller.Set(bFramebuffer);
            const Snapshot before = Snap();
            op.fn();
            const Snapshot after = Snap();
            // Put back before the check, since the check reads only the two snapshots; the next
            // row then starts from the defaults whether this one failed or not.
            caller.Unset();
            EXPECT_EQ(Differences(before, after, op.changes), "")
                << op.szName << (bFramebuffer ? ", caller's framebuffer bound" : "");
        }
        // Runs after each round, the second included, so it must also be harmless once the table
        // is finished.
        fnBetween();
    }
}

// The same snapshot, before and after, for every public call of the
// manager and the object (outside and inside the three that draw, the
// internal steps included), under a caller state that differs from the
// defaults wherever the library touches state.
TEST_F(CallerStateTest, EveryOperationGivesTheCallersStateBack)
{
    const int kinds[] = {OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, OUT_CUSTOM, LIST_END};
    auto m = MakeManager(kinds);
    CIntObj* pA = MakeSphere(*m);
    ASSERT_NE(pA, nullptr);
    // Two deformation textures: the passes bind them on units 8 and 9.
    GLuint uDeformTextures[2] = {0, 0};
    glGenTextures(2, uDeformTextures);
    // Gives both names a small texture of their own, so that the deformation samplers have
    // something to read while the caller's textures occupy the same units.
    for (GLuint u : uDeformTextures)
    {
        glBindTexture(GL_TEXTURE_2D, u);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(pA->SetPreVSDeform(kReadsParameters), 0) << pA->m_szBuildLog;
    ASSERT_EQ(pA->SetDeformTexture("g_sBump", uDeformTextures[0]), 0);
    ASSERT_EQ(pA->SetDeformTexture("g_sWear", uDeformTextures[1]), 0);
    SphereCamera(*m);
    ASSERT_EQ(m->SetRegion(250, 250, 349, 349), 0);
    CIntObj* pB = nullptr;
    CIntManager* pOther = nullptr;
    // The region 250 to 349 has 349 - 250 + 1 = 100 columns and as many rows, with four floats for
    // each texel. The number of targets is taken under kinds; the table switches to other outputs
    // but comes back to kinds before a row reads results.
    std::vector<std::vector<float>> results(m->m_iNumTargets, std::vector<float>(4 * 100 * 100));
    std::vector<float*> buffers;
    for (auto& r : results)
        buffers.push_back(r.data());
    const float fAmount = 0.5f;
    const float fIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int kOther[] = {OUT_NORMAL, OUT_TENSOR3, LIST_END};
    const INPUTBINDING bindings[] = {{ATTR_TEXCOORD1, 1}, {ATTR_COLOR0, 2}, {LIST_END, 0}};
    const bool bNoFetch[5] = {false, false, false, false, false};
    // The unit number is part of the entry names that the ApplyDeformation row lists, and it
    // depends on the driver, so those names are put together at run time.
    const std::string sLast = std::to_string(m_Caller.iLastUnit);
    char szName[64] = {};

    // In order: later rows use what earlier rows made.
    const std::vector<OP> ops = {
        {"new CIntManager", [&] { pOther = new CIntManager(); }, {}},
        {"delete CIntManager", [&] { delete pOther; }, {}},
        {"SetOutputs", [&] { EXPECT_EQ(m->SetOutputs(kOther), 0); }, {}},
        {"SetOutputs again", [&] { EXPECT_EQ(m->SetOutputs(kinds), 0); }, {}},
        {"SetInputBindings", [&] { EXPECT_EQ(m->SetInputBindings(bindings), 0); }, {}},
        {"SetShaderDirectory", [&] { EXPECT_EQ(m->SetShaderDirectory(nullptr), 0); }, {}},
        {"LoadGeometryPrograms", [&] { EXPECT_EQ(m->LoadGeometryPrograms(), 0); }, {}},
        {"DeleteTargets", [&] { EXPECT_EQ(m->DeleteTargets(), 0); }, {}},
        {"CreateTargets", [&] { EXPECT_EQ(m->CreateTargets(), 0); }, {}},
        {"DeleteResultBuffers", [&] { m->DeleteResultBuffers(); }, {}},
        {"CreateResultBuffers", [&] { m->CreateResultBuffers(); }, {}},
        {"CreateObject", [&] { EXPECT_EQ(m->CreateObject(&pB, nullptr, nullptr), 0); }, {}},
        {"GetObjectCount, GetObjects",
         [&]
         {
             // Two objects are expected, the one made before the table and pB, made by the row
             // just above; the array has room for exactly these.
             CIntObj* pObjs[2] = {};
             EXPECT_EQ(m->GetObjectCount(), 2);
             m->GetObjects(pObjs);
         },
         {}},
        {"SetVertices",
         [&] { EXPECT_EQ(pB->SetVertices(m_Mesh.vPos.data(), nullptr, nullptr, m_Mesh.NumVertices()), 0); },
         {}},
        {"SetTriangles", [&] { EXPECT_EQ(pB->SetTriangles(m_Mesh.vTri.data(), m_Mesh.NumTriangles()), 0); }, {}},
        {"callbacks, switches and transform",
         [&]
         {
             // From here on pB can be drawn: the rows for encoding, topology and queries further
             // down rely on these callbacks and on the vertices and triangles given before.
             pB->SetEncodeCallback(EncodeMesh);
             pB->SetQueryCallbacks(QueryMesh, CustomMesh);
             pB->EnableQuery(true);
             pB->EnablePSDeform(true);
             pB->EnablePostVSDeform(true);
             pB->SetTransform(fIdentity);
         },
         {}},
        {"name look-ups",
         [&]
         {
             pB->GetSemanticName(1, szName);
             pB->GetMemberName(1, szName);
             pB->GetBuiltinName(1, szName);
             int iAttribute = 0;
             EXPECT_TRUE(pB->FindSlotAttribute(1, &iAttribute, 0));
             // The call hands its text back in a new array that the test must release, hence the
             // delete[] right after it.
             char* pText = nullptr;
             EXPECT_EQ(pB->SubstitutePlaceholder(-1, "a[@1]b", "[@1]", "c", &pText), 0);
             delete[] pText;
             EXPECT_NE(CIntObj::GetDeformedVertexSource(), nullptr);
         },
         {}},
        {"GetMaxDeformTextures", [&] { EXPECT_GT(CIntObj::GetMaxDeformTextures(), 0); }, {}},
        {"CreateAttributeMaps", [&] { EXPECT_EQ(pB->CreateAttributeMaps(), 0); }, {}},
        {"EncodeTopology", [&] { EXPECT_EQ(pB->EncodeTopology(), 0); }, {}},
        {"DeriveTopologyMaps", [&] { EXPECT_EQ(pB->DeriveTopologyMaps(), 0); }, {}},
        {"SetPreVSDeform", [&] { EXPECT_EQ(pB->SetPreVSDeform(kIdentity), 0); }, {}},
        {"SetPostVSDeform", [&] { EXPECT_EQ(pB->SetPostVSDeform(kPostIdentity), 0); }, {}},
        {"SetPSDeform", [&] { EXPECT_EQ(pB->SetPSDeform(kPixelIdentity), 0); }, {}},
        {"BuildPrograms", [&] { EXPECT_EQ(pB->BuildPrograms(), 0); }, {}},
        {"FlushTargetGroup",
         [&]
         {
             // The texts are passed by address, so the function can replace the arrays; what the
             // two pointers hold after the call is what gets deleted here.
             char* szVS = NewText("void main() { gl_Position = ftransform(); }\n");
             char* szFS = NewText("uniform sampler2D s0;\n"
                                  "void main() { gl_FragData[0] = texture2D(s0, vec2(0.5)); }\n");
             EXPECT_TRUE(pB->FlushTargetGroup(15, 0, 4, &szVS, &szFS, "", bNoFetch, true))
                 << (pB->m_szBuildLog ? pB->m_szBuildLog : "");
             delete[] szVS;
             delete[] szFS;
         },
         {}},
        {"RunQuery with deformations", [&] { EXPECT_EQ(m->RunQuery(), 0); }, {}},
        {"EncodePass", [&] { EXPECT_EQ(pB->EncodePass(), 0); }, {}},
        {"derived sub-passes",
         [&]
         {
             // Calls each sub-pass on its own, so its state handling is not hidden by a save and
             // restore around a whole query. The rows before have run a query and the encode pass
             // on the same object.
             pB->FaceTBNPass();
             pB->VertexTBNPass();
             pB->FaceNormalPass();
             pB->VertexNormalPass();
             pB->Tensor2Pass();
             pB->Tensor3Pass();
         },
         {}},
        {"QueryPass", [&] { EXPECT_EQ(pA->QueryPass(), 0); }, {}},
        {"object Render", [&] { EXPECT_EQ(pA->Render(), 0); }, {}},
        {"object DrawDebugOverlay", [&] { pA->DrawDebugOverlay(); }, {}},
        {"EnablePreVSDeform", [&] { pB->EnablePreVSDeform(false); }, {}},
        {"SetWindowHeight", [&] { EXPECT_EQ(m->SetWindowHeight(sqtest::kWindowSize), 0); }, {}},
        {"SetRegion, GetRegion",
         [&]
         {
             // The same region as before the table, so the result buffers still fit the rows
             // below. GetRegion is asked for one corner value only and takes null for the others.
             EXPECT_EQ(m->SetRegion(250, 250, 349, 349), 0);
             int x0 = 0;
             m->GetRegion(&x0, nullptr, nullptr, nullptr);
         },
         {}},
        {"SetNearPlane", [&] { m->SetNearPlane(1.5f); }, {}},
        {"SetFarPlane", [&] { m->SetFarPlane(12.0f); }, {}},
        {"RunQuery, positions put back", [&] { EXPECT_EQ(m->RunQuery(), 0); }, {}},
        {"GetResults", [&] { EXPECT_EQ(m->GetResults(buffers.data()), 0); }, {}},
        {"GetResults, sized",
         [&] { EXPECT_EQ(m->GetResults(buffers.data(), m->m_iX1 - m->m_iX0 + 1, m->m_iY1 - m->m_iY0 + 1), 0); },
         {}},
        {"GetResults, into vectors", [&] { EXPECT_EQ(m->GetResults(results), 0); }, {}},
        {"RequestResults", [&] { EXPECT_EQ(m->RequestResults(), 0); }, {}},
        {"TryGetResults",
         [&]
         {
             // Waits until the GPU has finished the transfer that the RequestResults row started.
             // TryGetResults can then be held to 1; without the wait the answer would depend on
             // timing.
             glFinish();
             EXPECT_EQ(m->TryGetResults(buffers.data()), 1);
         },
         {}},
        {"Render", [&] { EXPECT_EQ(m->Render(), 0); }, {}},
        {"DrawDebugOverlay", [&] { m->DrawDebugOverlay(); }, {}},
        {"RunQuery, Render with SetProjectionMatrix, SetModelViewMatrix",
         [&]
         {
             // Hands the library the very matrices that are current, so the query and the render
             // go through the explicit-camera path while showing the same view. The null calls at
             // the end keep this setting out of the following rows.
             const CAMERA c = CurrentCamera();
             EXPECT_EQ(m->SetProjectionMatrix(c.P), 0);
             EXPECT_EQ(pA->SetModelViewMatrix(c.MV), 0);
             EXPECT_EQ(m->RunQuery(), 0);
             EXPECT_EQ(m->Render(), 0);
             EXPECT_EQ(m->SetProjectionMatrix(nullptr), 0);
             EXPECT_EQ(pA->SetModelViewMatrix(nullptr), 0);
         },
         {}},
        {"ApplyDeformation",
         [&] { EXPECT_EQ(pA->ApplyDeformation(m_Caller.uProgram), 0); },
         // Units 8 and 9: the textures; 10: the zero texture of the object's
         // samplers without one.
         {"unit 8 2D binding, sampler", "unit 9 2D binding, sampler", "unit 10 2D binding, sampler",
          "unit " + sLast + " 2D binding, sampler",
          "unit " + std::to_string(m_Caller.iLastUnit - 1) + " 2D binding, sampler"}},
        {"ReleaseTopologyMaps", [&] { EXPECT_EQ(pB->ReleaseTopologyMaps(), 0); }, {}},
        {"ReleaseAttributeMaps", [&] { EXPECT_EQ(pB->ReleaseAttributeMaps(), 0); }, {}},
        {"ReleasePrograms", [&] { EXPECT_EQ(pB->ReleasePrograms(), 0); }, {}},
        {"DestroyObject", [&] { EXPECT_EQ(m->DestroyObject(pB), 0); }, {}},
        {"DeleteGeometryPrograms", [&] { EXPECT_EQ(m->DeleteGeometryPrograms(), 0); }, {}},
        {"RunQuery refused without the geometry programs", [&] { EXPECT_EQ(m->RunQuery(), -5); }, {}},
        {"SetDeformParameter", [&] { EXPECT_EQ(pA->SetDeformParameter("g_fAmount", 1, 1, &fAmount), 0); }, {}},
        {"SetDeformTexture", [&] { EXPECT_EQ(pA->SetDeformTexture("g_sBump", uDeformTextures[0]), 0); }, {}},
    };
    // The table reaches its first query only after rows that rebuild outputs and bindings; with
    // the pre-deformation on, that query has to run the encode pass and bind both textures.
    pA->EnablePreVSDeform(true);
    ASSERT_EQ(m->LoadGeometryPrograms(), 0);
    ExpectStateKept(m_Caller, ops,
                    [&]
                    {
                        // The first round ends with the geometry programs deleted and the planes
                        // moved to 1.5 and 12, so the programs are loaded again and the camera
                        // with its planes is set anew before the second round.
                        pA->EnablePreVSDeform(true);
                        EXPECT_EQ(m->LoadGeometryPrograms(), 0);
                        SphereCamera(*m);
                    });
    // Only deleted now, because pA keeps referring to both textures through both rounds.
    glDeleteTextures(2, uDeformTextures);
}

// The same for every call of the C++ face that reaches the GL, its
// manager's construction and destruction included.
TEST_F(CallerStateTest, EveryFaceCallGivesTheCallersStateBack)
{
    // The manager starts empty: the first row constructs it and the last destroys it, which puts
    // both under the same check. The second round therefore begins from nothing again and needs no
    // repair in between.
    std::unique_ptr<surfquery::Manager> face;
    surfquery::Object* pObj = nullptr;
    surfquery::Results r;
    GLuint uTexture = 0;
    glGenTextures(1, &uTexture);
    glBindTexture(GL_TEXTURE_2D, uTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::vector<OP> ops = {
        {"Manager()", [&] { face = std::make_unique<surfquery::Manager>(); }, {}},
        {"setOutputs",
         [&] {
             EXPECT_EQ(face->setOutputs({OUT_DEPTH, OUT_NORMAL, OUT_CUSTOM}), 0);
         },
         {}},
        {"setInputBindings",
         [&] {
             EXPECT_EQ(face->setInputBindings({{ATTR_TEXCOORD1, 1}}), 0);
         },
         {}},
        {"loadGeometryPrograms", [&] { EXPECT_EQ(face->loadGeometryPrograms(), 0); }, {}},
        {"createObject", [&] { EXPECT_EQ(face->createObject(&pObj), 0); }, {}},
        {"setVertices", [&] { EXPECT_EQ(pObj->setVertices(m_Mesh.vPos), 0); }, {}},
        {"setTriangles", [&] { EXPECT_EQ(pObj->setTriangles(m_Mesh.vTri), 0); }, {}},
        {"callbacks",
         [&]
         {
             // The wrapper object is unpacked with raw() because DrawMesh takes the underlying
             // type. The lambdas capture nothing and reach the mesh through the shared pointer.
             pObj->setEncodeCallback([](surfquery::Object& o) { DrawMesh(&o.raw()); });
             pObj->setQueryCallback([](surfquery::Object& o) { DrawMesh(&o.raw()); });
             pObj->setCustomCallback([](surfquery::Object& o) { DrawMesh(&o.raw()); });
         },
         {}},
        {"setPreVSDeform", [&] { EXPECT_EQ(pObj->setPreVSDeform(kReadsParameters), 0); }, {}},
        {"setDeformParameter", [&] { EXPECT_EQ(pObj->setDeformParameter("g_fAmount", 0.5f), 0); }, {}},
        {"setDeformTexture", [&] { EXPECT_EQ(pObj->setDeformTexture("g_sBump", uTexture), 0); }, {}},
        {"setRegion", [&] { EXPECT_EQ(face->setRegion(250, 250, 349, 349), 0); }, {}},
        {"setNearPlane, setFarPlane",
         [&]
         {
             face->setNearPlane(1.0f);
             face->setFarPlane(10.0f);
         },
         {}},
        {"setProjectionMatrix, setModelViewMatrix",
         [&]
         {
             const CAMERA c = CurrentCamera();
             EXPECT_EQ(face->setProjectionMatrix(c.P), 0);
             EXPECT_EQ(pObj->setModelViewMatrix(c.MV), 0);
         },
         {}},
        {"runQuery", [&] { EXPECT_EQ(face->runQuery(), 0); }, {}},
        {"getResults", [&] { EXPECT_EQ(face->getResults(r), 0); }, {}},
        {"requestResults", [&] { EXPECT_EQ(face->requestResults(), 0); }, {}},
        {"tryGetResults",
         [&]
         {
             // As in the table above, waiting for the GPU makes 1 the only right answer to the
             // request of the row before.
             glFinish();
             EXPECT_EQ(face->tryGetResults(r), 1);
         },
         {}},
        {"render", [&] { EXPECT_EQ(face->render(), 0); }, {}},
        {"destroyObject", [&] { EXPECT_EQ(face->destroyObject(pObj), 0); }, {}},
        {"~Manager", [&] { face.reset(); }, {}},
    };
    ExpectStateKept(m_Caller, ops, [] {});
    glDeleteTextures(1, &uTexture);
}

// The number of values that differ, bit for bit, between two lists of
// arrays (a list or array of another length counts once more).
size_t Differing(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    // The lists {1, 2} and {1, 3, 4} give 2: one for the unequal lengths and one for the second
    // value. Only the common part is compared, so nothing is read beyond the shorter array.
    size_t n = a.size() == b.size() ? 0 : 1;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
    {
        n += a[k].size() == b[k].size() ? 0 : 1;
        // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while two NaNs
        // with the same bits count as equal, so undefined values cannot hide a change or invent
        // one.
        for (size_t i = 0; i < a[k].size() && i < b[k].size(); ++i)
            n += std::memcmp(&a[k][i], &b[k][i], sizeof(float)) != 0;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Caller states that change no derived map, on an object made and queried
// under them; those that the window does not show change no result either.

struct RASTERCASE
{
    // The setter is a plain function pointer, so the lambdas of the table cannot capture; what
    // they need from a test has to come through a file-wide variable.
    const char* szName;
    void (*fnSet)();
    bool bSameResults; // the window shows the same under it
};

// Filled by the test before it runs the table and deleted at its end; outside that time the
// sampler row would bind no valid sampler.
GLuint g_uSampler = 0;

// The flag follows from the sphere being closed and seen from outside. Culling back faces removes
// only what the front hides, so results stay. Culling the front, or calling clockwise faces the
// front and culling the back, removes the visible half. The reversed range together with
// GL_GREATER still lets the nearest surface win, and texture state does not show on this object.
const RASTERCASE kRasterCases[] = {
    {"wireframe", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, false},
    {"points", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); }, false},
    {"front faces culled", [] { glEnable(GL_CULL_FACE), glCullFace(GL_FRONT); }, false},
    {"back faces culled", [] { glEnable(GL_CULL_FACE), glCullFace(GL_BACK); }, true},
    {"both faces culled", [] { glEnable(GL_CULL_FACE), glCullFace(GL_FRONT_AND_BACK); }, false},
    {"clockwise front, back culled", [] { glFrontFace(GL_CW), glEnable(GL_CULL_FACE), glCullFace(GL_BACK); }, false},
    {"clip plane keeping x <= 0",
     []
     {
         // The equation is given while the camera's modelview is loaded, so it cuts in the
         // sphere's own space and the window loses the half with x > 0. The derived maps must
         // still hold all vertices.
         const GLdouble eq[4] = {-1.0, 0.0, 0.0, 0.0};
         glClipPlane(GL_CLIP_PLANE0, eq);
         glEnable(GL_CLIP_PLANE0);
     },
     false},
    {"mipmapping sampler objects on units 0 to 7",
     []
     {
         // Sampler bindings outlive the glPopAttrib of RunFresh, which therefore unbinds the same
         // eight units itself.
         for (int u = 0; u < 8; ++u)
             glBindSampler(u, g_uSampler);
     },
     true},
    {"reversed depth range, depth function GL_GREATER", [] { glDepthRange(1.0, 0.0), glDepthFunc(GL_GREATER); }, true},
    {"texture matrix and texture generation on unit 0",
     []
     {
         // Modelview mode is restored before leaving, so that later matrix calls do not land on
         // the texture stack; the matrix itself is reset by RunFresh.
         glMatrixMode(GL_TEXTURE);
         glScalef(0.5f, 2.0f, 1.0f);
         glMatrixMode(GL_MODELVIEW);
         glEnable(GL_TEXTURE_GEN_S);
         glEnable(GL_TEXTURE_GEN_T);
     },
     true},
};

CallerStateTest::RUN CallerStateTest::RunFresh(CIntManager& m, void (*fnSet)())
{
    // Pushed before the camera is set, so that the viewport and whatever fnSet changes in the
    // attribute groups come back together at the pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SphereCamera(m);
    EXPECT_EQ(m.SetRegion(200, 200, 399, 399), 0);
    // The setting is applied before the object exists, so creating it, uploading its mesh,
    // deriving its topology and running the query all happen under it. Set later, it would test
    // the query alone.
    if (fnSet != nullptr)
        fnSet();
    CIntObj* pObj = MakeSphere(m);
    RUN run;
    EXPECT_EQ(m.RunQuery(), 0);
    EXPECT_EQ(sqtest::ReadTargets(m, 200, 200, &run.targets), 0);
    // Undoes by hand what the pop leaves out: the sampler bindings and the contents of the texture
    // matrix. The matrix is reset before the pop, which then also brings the matrix mode back.
    for (int u = 0; u < 8; ++u)
        glBindSampler(u, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glPopAttrib();
    // The maps are square with side S and hold one texel for each vertex; n tells ReadMap how many
    // of them carry data. Both are taken before the object is destroyed.
    const int S = pObj->m_iVtMapSize, n = pObj->m_iNumVertices;
    const struct
    {
        GLuint uMap;
        int iChannels;
    } kMaps[] = {{pObj->m_uNormalMap, 3},     {pObj->m_uTangentMap, 4},    {pObj->m_uTensor2Map, 3},
                 {pObj->m_uCurvatureMap1, 4}, {pObj->m_uCurvatureMap2, 4}, {pObj->m_uTensor3Map, 4}};
    // A map of name 0 was not made for the chosen outputs and is passed over. The order is fixed,
    // so runs with the same outputs line up entry by entry.
    for (const auto& map : kMaps)
        if (map.uMap != 0)
            run.maps.push_back(sqtest::ReadMap(map.uMap, S, map.iChannels, n));
    // The next run uses the same manager; an object left behind would be queried along with the
    // new sphere.
    EXPECT_EQ(m.DestroyObject(pObj), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return run;
}

// Both paths of the derived maps: normals with the second- and third-order
// maps, and the tangent frames.
TEST_F(CallerStateTest, NoCallerStateChangesADerivedMapAndOnlyWhatTheWindowShowsChangesResults)
{
    // iMaps is how many of the six maps listed in RunFresh the outputs must produce. Without that
    // number a run that made no maps would equal another that made none, and the test would pass
    // while checking nothing. The kinds array has room for four outputs and LIST_END.
    const struct
    {
        int kinds[5];
        size_t iMaps;
    } kSets[] = {{{OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR3, LIST_END}, 5},
                 {{OUT_DEPTH, OUT_TANGENTS, LIST_END}, 2}};
    glGenSamplers(1, &g_uSampler);
    glSamplerParameteri(g_uSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(g_uSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (const auto& set : kSets)
    {
        auto m = MakeManager(set.kinds);
        // The reference run comes from the same manager under default state, so a difference later
        // on can only come from the setting of the case.
        const RUN calm = RunFresh(*m, nullptr);
        ASSERT_EQ(calm.maps.size(), set.iMaps);
        // Steps by four floats, one texel, and counts those whose first value is not zero. More
        // than 20000 of the 40000 texels must be covered, so that equal results are not just equal
        // emptiness.
        int iCovered = 0;
        for (size_t i = 0; i < calm.targets[0].size(); i += 4)
            iCovered += calm.targets[0][i] != 0.0f;
        ASSERT_GT(iCovered, 200 * 200 / 2) << "the sphere covers most of the region";
        for (const RASTERCASE& c : kRasterCases)
        {
            const RUN run = RunFresh(*m, c.fnSet);
            const std::string sCase = std::string(c.szName) + (set.iMaps == 2 ? ", tangent frames" : ", normals");
            // The maps must agree in each case, even where the window shows a different picture,
            // because they describe the mesh and not the view.
            EXPECT_EQ(Differing(run.maps, calm.maps), 0u) << sCase << ": values of the derived maps";
            if (c.bSameResults)
            {
                EXPECT_EQ(Differing(run.targets, calm.targets), 0u) << sCase << ": values of the results";
            }
        }
    }
    glDeleteSamplers(1, &g_uSampler);
}

// A deformation texture is sampled with its own parameters: a caller's
// mipmapping sampler object on its unit (which would make the texture of
// one level incomplete, sampling zero) changes no result, and comes back.
TEST_F(CallerStateTest, DeformationTexturesAreSampledWithTheirOwnParameters)
{
    const int kinds[] = {OUT_DEPTH, LIST_END};
    auto m = MakeManager(kinds);
    CIntObj* pObj = MakeSphere(*m);
    ASSERT_NE(pObj, nullptr);
    GLuint uLift = 0;
    glGenTextures(1, &uLift);
    glBindTexture(GL_TEXTURE_2D, uLift);
    // The default minifying filter wants mipmaps, and this texture has one level, so the filter is
    // set on the texture itself. This is what the query must go by in place of the caller's
    // sampler.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Four by four texels of four channels make 64 floats, each 0.75. With a constant texture the
    // place where it is sampled has no influence on the lift.
    const std::vector<float> fLift(4 * 4 * 4, 0.75f);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 4, 0, GL_RGBA, GL_FLOAT, fLift.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(pObj->SetPreVSDeform("uniform sampler2D g_sLift;\n"
                                   "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                                   "  Out.vPos.z += texture2DLod(g_sLift, vec2(0.5), 0.0).r;\n  return Out;\n}\n"),
              0)
        << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    ASSERT_EQ(pObj->SetDeformTexture("g_sLift", uLift), 0);
    auto Depths = [&]
    {
        // The region 275 to 324 is 50 texels wide and high. OUT_DEPTH is the only output, so the
        // list of buffers is a single pointer and its address will do.
        std::vector<float> d(4 * 50 * 50);
        float* p = d.data();
        EXPECT_EQ(m->RunQuery(), 0);
        EXPECT_EQ(m->GetResults(&p), 0);
        return d;
    };
    SphereCamera(*m);
    ASSERT_EQ(m->SetRegion(275, 275, 324, 324), 0);
    const std::vector<float> calm = Depths();
    GLuint uSampler = 0;
    glGenSamplers(1, &uSampler);
    glSamplerParameteri(uSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // The texture units of the deformation samplers begin at 8, so the range from there to 15
    // covers the one in use here.
    for (int u = 8; u < 16; ++u)
        glBindSampler(u, uSampler);
    const std::vector<float> hostile = Depths();
    GLint iBound = 0;
    // Read after the second query and before the loop below unbinds it; in another order the check
    // could not tell whether the library gave the sampler back.
    glActiveTexture(GL_TEXTURE8);
    glGetIntegerv(GL_SAMPLER_BINDING, &iBound);
    glActiveTexture(GL_TEXTURE0);
    for (int u = 8; u < 16; ++u)
        glBindSampler(u, 0);
    EXPECT_EQ(iBound, static_cast<GLint>(uSampler)) << "the caller's sampler comes back";
    EXPECT_EQ(Differing({hostile}, {calm}), 0u) << "depths under the caller's sampler";
    // The lift is there: the sphere's nearest point (z = 1.75) at the centre.
    EXPECT_LT(calm[4 * (25 * 50 + 25)], 0.3f);
    glDeleteSamplers(1, &uSampler);
    glDeleteTextures(1, &uLift);
}

// ---------------------------------------------------------------------------
// User clip planes and clip control, on a scene of layered triangles that
// the window shows through a reference render.

class ClipTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The list is shared across the process, so entries of an earlier test are removed before
        // the first soup is added, and again in TearDown.
        sqscene::Soups().clear();
        m = std::make_unique<CIntManager>();
        ASSERT_TRUE(m->m_bReady);
        const int kinds[] = {OUT_ATTR_RGBA, OUT_DEPTH, OUT_ATTR_RG, LIST_END};
        ASSERT_EQ(m->SetOutputs(kinds), 0);
        ASSERT_EQ(m->SetInputBindings(sqscene::SoupBindings()), 0);
    }
    void TearDown() override
    {
        // The manager goes first, while the GL fixture is still up and the soups are still listed;
        // the base class comes last.
        m.reset();
        sqscene::Soups().clear();
        GLTest::TearDown();
    }
    std::unique_ptr<CIntManager> m;
};

// Picks the first colour channel as the expected value; the unnamed parameter is there only
// because the comparison table calls for this signature.
float RGBA0(const float*, const float* rgba)
{
    return rgba[0];
}

// The planes are given in object space under the camera's modelview, as an
// application gives them; the window and the query cut the same part away,
// with and without the encode pass, which itself cuts nothing, and for an
// object made (maps, topology, programs) while the planes are on.
TEST_F(ClipTest, UserClipPlanesCutTheQueryAsTheyCutTheWindow)
{
    using namespace sqscene;
    const Soup a = MakeLayeredSoup(1500, 21);
    CIntObj* pObj = AddSoup(*m, a);
    ASSERT_NE(pObj, nullptr);
    // A plane (a, b, c, d) keeps the points with ax + by + cz + d >= 0. So (0, 1, 0, 0.5) keeps y
    // >= -0.5, and (-1, -1, 0, 1) cuts the point (0.7, 0.6), where the sum is -0.3. iPlanes tells
    // how many of the two places are filled.
    const struct
    {
        const char* szName;
        bool bEncode, bMadeUnder;
        struct
        {
            GLenum ePlane;
            GLdouble eq[4];
        } planes[2];
        int iPlanes;
    } kCases[] = {
        {"x <= 0 on plane 0", false, false, {{GL_CLIP_PLANE0, {-1, 0, 0, 0}}}, 1},
        {"x <= 0 on plane 0, encode pass", true, false, {{GL_CLIP_PLANE0, {-1, 0, 0, 0}}}, 1},
        {"y >= -0.5 on plane 3 and x + y <= 1 on plane 7, encode pass",
         true,
         false,
         {{GL_CLIP_PLANE3, {0, 1, 0, 0.5}}, {GL_CLIP_PLANE0 + 7, {-1, -1, 0, 1}}},
         2},
        {"x <= 0 on plane 0, object made under it", true, true, {{GL_CLIP_PLANE0, {-1, 0, 0, 0}}}, 1},
    };
    // Loaded before the planes are given, because glClipPlane transforms an equation by the
    // modelview current at that moment.
    LoadCamera(Camera::Perspective, m.get());
    // The uncut scene is compared first. That shows the reference and the query agree without
    // planes, and its number of covered texels is the measure for the cut cases.
    const int iUncut =
        CompareWithReference(Query(*m, 200, 200, 399, 399), RenderReference({&a}), {}, {&a}, {}, "uncut");
    ASSERT_EQ(pObj->SetPreVSDeform(kIdentity), 0);
    for (const auto& c : kCases)
    {
        pObj->EnablePreVSDeform(c.bEncode);
        // The transform group holds the plane equations and the enable group their switches, so a
        // single pop removes the planes of this case before the next.
        glPushAttrib(GL_TRANSFORM_BIT | GL_ENABLE_BIT);
        for (int k = 0; k < c.iPlanes; ++k)
        {
            glClipPlane(c.planes[k].ePlane, c.planes[k].eq);
            glEnable(c.planes[k].ePlane);
        }
        // Destroys the object and makes it again while the planes are on, to see that they cut
        // nothing out of its maps. The list of soups is emptied as well, so that it matches the
        // one object that is left.
        if (c.bMadeUnder)
        {
            ASSERT_EQ(m->DestroyObject(pObj), 0);
            Soups().clear();
            pObj = AddSoup(*m, a);
            ASSERT_NE(pObj, nullptr);
            ASSERT_EQ(pObj->SetPreVSDeform(kIdentity), 0);
        }
        // The reference and the query both run before the pop, since both must see the same
        // planes.
        const Image ref = RenderReference({&a});
        const Results r = Query(*m, 200, 200, 399, 399);
        glPopAttrib();
        const int iCovered = CompareWithReference(r, ref, {{OUT_ATTR_RGBA, 0, RGBA0, 1e-4f}}, {&a}, {}, c.szName);
        // With 1000 texels uncut, between 251 and 749 must remain. The lower bound rules out an
        // empty picture that agrees with an empty reference, the upper one planes that had no
        // effect.
        EXPECT_GT(iCovered, iUncut / 4) << c.szName;
        EXPECT_LT(iCovered, iUncut * 3 / 4) << c.szName << ": the planes cut a good part away";
    }
}

// A clip control other than the default would flip the window's rows or
// change its depth mapping, which the pick projection does not follow: the
// query refuses it, touching neither the results nor the state.
TEST_F(ClipTest, ANonDefaultClipControlIsRefused)
{
    using namespace sqscene;
    const Soup a = MakeLayeredSoup(500, 22);
    ASSERT_NE(AddSoup(*m, a), nullptr);
    LoadCamera(Camera::Perspective, m.get());
    // Taken under the default clip control and compared again after each refusal, to show that a
    // refused query leaves the manager able to work.
    const Results before = Query(*m, 250, 250, 299, 299);
    const struct
    {
        GLenum eOrigin, eDepth;
    } kModes[] = {
        {GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE}, {GL_LOWER_LEFT, GL_ZERO_TO_ONE}, {GL_UPPER_LEFT, GL_ZERO_TO_ONE}};
    for (const auto& mode : kModes)
    {
        SCOPED_TRACE("clip control 0x" + std::to_string(mode.eOrigin) + ", 0x" + std::to_string(mode.eDepth));
        // Junk in the targets shows whether the query drew or cleared.
        std::vector<float> junk(4 * 50 * 50, 3.5f);
        // The region 250 to 299 is 50 by 50 texels, so the 10000 values of 3.5 cover the part of
        // each target that GetResults reads back.
        for (int i = 0; i < m->m_iNumTargets; ++i)
        {
            glBindTexture(GL_TEXTURE_2D, m->m_uTargets[i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 50, 50, GL_RGBA, GL_FLOAT, junk.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glClipControl(mode.eOrigin, mode.eDepth);
        // Taken after glClipControl, so the modified origin and depth mode are part of what the
        // refused query must leave unchanged.
        const Snapshot s0 = Snap();
        EXPECT_EQ(m->RunQuery(), -6);
        EXPECT_EQ(Differences(s0, Snap()), "");
        // The default is back before the results are fetched and the scene is queried again, so
        // neither step is affected by the mode under test.
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        std::vector<std::vector<float>> targets(m->m_iNumTargets, std::vector<float>(4 * 50 * 50));
        std::vector<float*> buffers;
        for (auto& t : targets)
            buffers.push_back(t.data());
        ASSERT_EQ(m->GetResults(buffers.data()), 0);
        for (const auto& t : targets)
            EXPECT_EQ(t, junk) << "the targets are untouched";
        // This query overwrites the junk and must match the first one bit for bit; it also leaves
        // real results in the targets before the next mode is tried.
        EXPECT_EQ(Differing(Query(*m, 250, 250, 299, 299).targets, before.targets), 0u) << "the default works again";
    }
}
} // namespace
