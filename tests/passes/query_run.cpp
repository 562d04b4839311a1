// The query run: order of the passes, query-disabled objects, no objects,
// and a caller's hostile state, which neither corrupts a result nor is lost.
#include "map_readback.h"
#include "query_scene.h"

#include <memory>

namespace
{
using namespace sqscene;

// Runs whole queries on a manager and checks what they call, what they leave in the targets and
// what they do to the caller's GL state. A test configures outputs and bindings, adds objects,
// loads the camera and then queries a region; the values read back are compared with zeros, a
// reference render or an earlier query. The logging callbacks share one global string, which a
// test clears just before the query it inspects. The hostile state has a strict order: push the
// attributes, set, run, check, release.
class QueryRun : public ManagerTest
{
protected:
    // The kinds array must end with LIST_END, since no length is passed along.
    void Configure(const int* kinds)
    {
        ASSERT_EQ(m->SetOutputs(kinds), 0);
        ASSERT_EQ(m->SetInputBindings(SoupBindings()), 0);
    }
};

TEST_F(QueryRun, WithoutObjectsEveryTargetReadsZero)
{
    const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_CURVATURE, OUT_CUSTOM, LIST_END};
    Configure(kinds);
    LoadCamera(Camera::Perspective, m.get());
    // Both ends of the region are inclusive: columns 10 to 17 and rows 20 to 24 make 8 x 5 texels.
    // The region is set before the upload below, which needs targets with storage of at least that
    // size.
    ASSERT_EQ(m->SetRegion(10, 20, 17, 24), 0);
    // Garbage in every target first: the query must clear it.
    std::vector<float> junk(4 * 8 * 5, 3.5f);
    for (int i = 0; i < m->m_iNumTargets; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, m->m_uTargets[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 5, GL_RGBA, GL_FLOAT, junk.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const Results r = Query(*m, 10, 20, 17, 24);
    // Four kinds give five targets, so a kind can take more than one and targets must not be
    // indexed by position in the list.
    ASSERT_EQ(r.targets.size(), 5u);
    for (const auto& t : r.targets)
        for (float v : t)
            ASSERT_EQ(v, 0.0f);
}

// Every callback call, in order: 'e' encode, 'q' query, 'c' custom, then
// the object's user word.
std::string g_log;
void LogEncode(CIntObj*, int iUser)
{
    g_log += "e" + std::to_string(iUser) + " ";
}
// Logs, then hands over to the ordinary query callback, so the object is still drawn; the other
// two loggers draw nothing.
void LogQuery(CIntObj* pObj, int, int iUser)
{
    g_log += "q" + std::to_string(iUser) + " ";
    QueryCallback(pObj, 0, iUser);
}
void LogCustom(CIntObj*, int iUser)
{
    g_log += "c" + std::to_string(iUser) + " ";
}

TEST_F(QueryRun, AllEncodePassesRunBeforeTheFirstQueryPass)
{
    const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_CUSTOM, LIST_END};
    Configure(kinds);
    const Soup a = MakeLayeredSoup(20, 7), b = MakeLayeredSoup(20, 8);
    for (const Soup* s : {&a, &b})
    {
        CIntObj* pObj = AddSoup(*m, *s);
        ASSERT_NE(pObj, nullptr);
        pObj->SetEncodeCallback(LogEncode);
        pObj->SetQueryCallbacks(LogQuery, LogCustom);
        // Even an identity deformation gives the object an encode pass, without which no 'e' entry
        // would be expected.
        ASSERT_EQ(pObj->SetPreVSDeform(g_szIdentityPreVSDeform), 0);
    }
    LoadCamera(Camera::Perspective, m.get());
    g_log.clear();
    Query(*m, 300, 300, 300, 300);
    // Both encodes come first, then each object's query pass is followed directly by its own
    // custom pass, before the next object's query pass.
    EXPECT_EQ(g_log, "e0 e1 q0 c0 q1 c1 ");
}

TEST_F(QueryRun, AQueryDisabledObjectLeavesNoTrace)
{
    const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_ATTR_RG, OUT_CUSTOM, LIST_END};
    Configure(kinds);
    const Soup a = MakeLayeredSoup(800, 9), b = MakeLayeredSoup(800, 10);
    CIntObj* pA = AddSoup(*m, a);
    CIntObj* pB = AddSoup(*m, b);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    // Only B gets the logging callbacks, so an entry in the log can come from B alone while A
    // draws as usual.
    pB->SetQueryCallbacks(LogQuery, LogCustom);
    pB->EnableQuery(false);
    LoadCamera(Camera::Perspective, m.get());
    // The reference holds A alone, so a depth or attribute written by B would show as a mismatch.
    const Image ref = RenderReference({&a});
    g_log.clear();
    const Results r = Query(*m, 200, 200, 263, 263);
    EXPECT_EQ(g_log, "") << "no callback of a disabled object runs";
    CompareWithReference(r, ref, {}, {&a}, {}, "B disabled");
}

// QueryPass called on its own after a query run draws into the targets
// the run cleared: a 64 x 64 region, drawn into textures of its own and
// copied, and a 65 x 65 one, drawn into the targets themselves.
TEST_F(QueryRun, AQueryPassOnItsOwnAddsItsObjectToTheTargets)
{
    const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, LIST_END};
    Configure(kinds);
    const Soup a = MakeLayeredSoup(800, 9);
    CIntObj* pA = AddSoup(*m, a);
    ASSERT_NE(pA, nullptr);
    LoadCamera(Camera::Perspective, m.get());
    const Image ref = RenderReference({&a});
    for (const int iSide : {64, 65})
    {
        // With A disabled the run clears the targets and draws nothing of it. Enabling it
        // afterwards lets QueryPass work on those cleared targets, with the region still set by
        // the query.
        pA->EnableQuery(false);
        // The far corner is inclusive: side 64 ends at 263 and side 65 at 264.
        Results r = Query(*m, 200, 200, 199 + iSide, 199 + iSide);
        pA->EnableQuery(true);
        ASSERT_EQ(pA->QueryPass(), 0);
        // The buffers of the first query are reused, so the second read replaces the empty results
        // while r keeps its size.
        std::vector<float*> ptrs;
        for (auto& t : r.targets)
            ptrs.push_back(t.data());
        ASSERT_EQ(m->GetResults(ptrs.data()), 0);
        // The comparison returns the number of covered pixels; requiring more than 100 keeps an
        // empty region from passing as a match.
        EXPECT_GT(CompareWithReference(r, ref, {}, {&a}, {}, "side " + std::to_string(iSide)), 100);
    }
}

// A hostile caller state, set after the region.
struct Hostile
{
    // Names made by Set, which Check expects to find bound again and Release deletes.
    GLuint uFramebuffer = 0, uTexture = 0, uProgram = 0, uUnit3 = 0;
    // Must run with the attributes already pushed, because Release pops them. Each setting is one
    // that would spoil or betray a query that relied on the caller's state.
    void Set()
    {
        glGenTextures(1, &uTexture);
        glBindTexture(GL_TEXTURE_2D, uTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffersEXT(1, &uFramebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, uTexture, 0);
        // This program puts every vertex at one point, so anything drawn with it by mistake would
        // cover no area.
        uProgram =
            BuildProgram("void main() { gl_Position = vec4(0.0); }", "void main() { gl_FragColor = vec4(0.5); }");
        glUseProgram(uProgram);
        glGenTextures(1, &uUnit3);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, uUnit3);
        glEnable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        // Unit 3 stays active, so code that binds a texture without selecting its unit first would
        // disturb uUnit3, and Check would see it.
        glActiveTexture(GL_TEXTURE3);
        glViewport(3, 4, 50, 60);
        glEnable(GL_BLEND);
        // The blended result is the old value times (1 - source), with nothing of the source
        // added: over a cleared target it stays 0.
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glEnable(GL_SCISSOR_TEST);
        // The box covers pixels 590 and 591 only, outside the region queried under this state, so
        // it would cut off clears as well as drawing.
        glScissor(590, 590, 2, 2);
        // The colour mask also applies to clears: only green would be reset.
        glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_NEVER, 0.0f);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_NEVER, 0, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GREATER);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_CLEAR);
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_POLYGON_SMOOTH);
        // A point of size 9 would spill over neighbouring texels where the encode pass means to
        // write one per vertex.
        glPointSize(9.0f);
        glEnable(GL_LIGHTING);
        glEnable(GL_FOG);
        glEnable(GL_RASTERIZER_DISCARD);
        // Clamping would cut colours to 0 .. 1, which the custom alpha above 1 in the test below
        // would reveal.
        glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_TRUE);
        glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_TRUE);
        // A clear that kept this colour would leave non-zero values even in the run without
        // objects.
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glMatrixMode(GL_TEXTURE);
    }
    // Call it after the run and before Release. It uses EXPECT throughout, so one run reports
    // every state that was not given back.
    void Check() const
    {
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        EXPECT_EQ(v[0], 3);
        EXPECT_EQ(v[1], 4);
        EXPECT_EQ(v[2], 50);
        EXPECT_EQ(v[3], 60);
        for (GLenum e : {GL_BLEND, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_COLOR_LOGIC_OP,
                         GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_RASTERIZER_DISCARD})
            EXPECT_TRUE(glIsEnabled(e)) << std::hex << e;
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_TRUE(!mask[0] && mask[1] && !mask[2] && !mask[3]);
        GLboolean depthMask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_FALSE(depthMask);
        // The texture binding is read from the active unit, so its row holds for unit 3 only
        // together with the GL_ACTIVE_TEXTURE row.
        const struct
        {
            GLenum e;
            GLint want;
        } ints[] = {{GL_DEPTH_FUNC, GL_GREATER},
                    {GL_ALPHA_TEST_FUNC, GL_NEVER},
                    {GL_STENCIL_FUNC, GL_NEVER},
                    {GL_BLEND_SRC, GL_ZERO},
                    {GL_BLEND_DST, GL_ONE_MINUS_SRC_COLOR},
                    {GL_LOGIC_OP_MODE, GL_CLEAR},
                    {GL_MATRIX_MODE, GL_TEXTURE},
                    {GL_ACTIVE_TEXTURE, GL_TEXTURE3},
                    {GL_TEXTURE_BINDING_2D, static_cast<GLint>(uUnit3)},
                    {GL_FRAMEBUFFER_BINDING_EXT, static_cast<GLint>(uFramebuffer)},
                    {GL_CURRENT_PROGRAM, static_cast<GLint>(uProgram)},
                    {GL_CLAMP_VERTEX_COLOR_ARB, GL_TRUE},
                    {GL_CLAMP_FRAGMENT_COLOR_ARB, GL_TRUE}};
        for (const auto& i : ints)
        {
            // A failed glGetIntegerv leaves this untouched, and -1 matches no wanted value.
            GLint got = -1;
            glGetIntegerv(i.e, &got);
            EXPECT_EQ(got, i.want) << "state 0x" << std::hex << i.e;
        }
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_TRUE(box[0] == 590 && box[1] == 590 && box[2] == 2 && box[3] == 2);
        GLfloat c[4], ps = 0;
        glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
        EXPECT_TRUE(c[0] == 0.25f && c[1] == 0.5f && c[2] == 0.75f && c[3] == 1.0f);
        glGetFloatv(GL_POINT_SIZE, &ps);
        EXPECT_EQ(ps, 9.0f);
        // The binding of unit 0 can be read only by making that unit active; unit 3 is selected
        // again afterwards, so Check leaves the state as it found it.
        glActiveTexture(GL_TEXTURE0);
        GLint unit0 = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
        EXPECT_EQ(unit0, static_cast<GLint>(uTexture));
        glActiveTexture(GL_TEXTURE3);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The program and framebuffer bindings are not part of the attribute stack, so they are reset
    // by hand before the pop.
    void Release()
    {
        glDisable(GL_RASTERIZER_DISCARD);
        glUseProgram(0);
        glDeleteProgram(uProgram);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &uFramebuffer);
        glDeleteTextures(1, &uTexture);
        glDeleteTextures(1, &uUnit3);
        // Matches the push in ExpectHostileStateIsHarmless; calling Release without that push
        // would underflow the stack.
        glPopAttrib();
        glMatrixMode(GL_MODELVIEW);
    }
};

// Runs and reads back without setting the region again, so nothing else comes between the hostile
// state and the run. The targets in r must already have their full size.
void RunAndRead(CIntManager& m, Results& r)
{
    ASSERT_EQ(m.RunQuery(), 0);
    std::vector<float*> ptrs;
    for (auto& t : r.targets)
        ptrs.push_back(t.data());
    ASSERT_EQ(m.GetResults(ptrs.data()), 0);
}

// Queries the same 64 x 64 region twice, first in the calm state and then in the hostile one, and
// demands bit-for-bit equal values, with no tolerance.
void ExpectHostileStateIsHarmless(CIntManager& m, const std::string& what)
{
    Results calm = Query(m, 240, 250, 303, 313);
    // The copy supplies buffers of the right size; they are then filled with -7, so a target that
    // is never read back cannot pass on its copied values.
    Results hostile = calm;
    for (auto& t : hostile.targets)
        std::fill(t.begin(), t.end(), -7.0f);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    Hostile h;
    h.Set();
    // Shows that the setup itself raised no error, so one found in Check arose later.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    RunAndRead(m, hostile);
    h.Check();
    h.Release();
    EXPECT_EQ(calm.targets, hostile.targets) << what;
}

TEST_F(QueryRun, AHostileCallerStateChangesNoResultAndIsGivenBack)
{
    const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_CUSTOM, LIST_END};
    Configure(kinds);
    LoadCamera(Camera::Perspective, m.get());
    // Without objects only the clearing is put to the test.
    ExpectHostileStateIsHarmless(*m, "no objects");

    const Soup a = MakeLayeredSoup(1000, 11), b = MakeLayeredSoup(1000, 12);
    CIntObj* pA = AddSoup(*m, a);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(AddSoup(*m, b), nullptr);
    ASSERT_EQ(pA->SetPreVSDeform(g_szIdentityPreVSDeform), 0) << "the encode pass runs too";
    ExpectHostileStateIsHarmless(*m, "two objects");
    const Results r = Query(*m, 240, 250, 303, 313);
    // Each texel adds 1 if its attribute alpha is non-zero and its custom alpha is above 1. More
    // than 2048 of the 4096 must do so, otherwise equal but empty results would prove little.
    int iCovered = 0;
    for (int j = 0; j < r.H; ++j)
        for (int i = 0; i < r.W; ++i)
            iCovered += r.At(OUT_ATTR_RGBA, 3, i, j) != 0.0f && r.At(OUT_CUSTOM, 3, i, j) > 1.0f;
    EXPECT_GT(iCovered, r.W * r.H / 2) << "the scene covers the region, custom alpha unclamped";
}
// The square (-1, -1) .. (1, 1), counter-clockwise as the camera sees it.
void DrawFrontSquare(CIntObj*, int, int)
{
    // Texture coordinate 0 carries the attribute, 1 in all channels, and texture coordinate 1 the
    // vertex number 0 .. 3. These numbers follow the order of the arrays the tests pass to
    // SetVertices, so the tables must stay in step.
    static const float kSquare[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i)
    {
        glMultiTexCoord4f(GL_TEXTURE0, 1, 1, 1, 1);
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(i));
        glVertex3fv(kSquare[i]);
    }
    glEnd();
}
void EncodeFrontSquare(CIntObj* pObj, int iUser)
{
    DrawFrontSquare(pObj, 0, iUser);
}

// Face culling is the caller's, as in the window; the encode pass writes its
// points whatever the culling.
TEST_F(QueryRun, TheCallersFaceCullingDecidesWhatIsReported)
{
    const int kinds[] = {OUT_ATTR_RGBA, LIST_END};
    Configure(kinds);
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m->CreateObject(&pObj, nullptr, nullptr), 0);
    pObj->SetEncodeCallback(EncodeFrontSquare);
    pObj->SetQueryCallbacks(DrawFrontSquare, nullptr);
    const float kSquare[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    ASSERT_EQ(pObj->SetVertices(&kSquare[0][0], nullptr, nullptr, 4), 0);
    const int tri[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(pObj->SetTriangles(tri, 2), 0);
    // One unit to the right: the square covers columns 300 .. 507.
    ASSERT_EQ(pObj->SetPreVSDeform("VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                                   "  Out.vPos.x = In.vPos.x + 1.0;\n  return Out;\n}\n"),
              0);
    LoadCamera(Camera::Perspective, m.get());
    // With culling off the face setting must not matter. With it on, the counter-clockwise square
    // is a front face, so it survives GL_BACK and vanishes under the other two.
    const struct
    {
        bool bCull;
        GLenum eFace;
        bool bReported;
    } kCases[] = {{false, GL_BACK, true},
                  {true, GL_BACK, true},
                  {true, GL_FRONT, false},
                  {true, GL_FRONT_AND_BACK, false},
                  {false, GL_FRONT_AND_BACK, true}};
    for (const auto& c : kCases)
    {
        if (c.bCull)
            glEnable(GL_CULL_FACE);
        glCullFace(c.eFace);
        // Two units span 208 columns, so the undeformed square would end near column 403. Column
        // 450 is hit only if the deformation took effect.
        const Results r = Query(*m, 450, 300, 450, 300);
        // Puts the GL defaults back, so each case starts from the same culling state.
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        EXPECT_EQ(r.At(OUT_ATTR_RGBA, 0, 0, 0), c.bReported ? 1.0f : 0.0f)
            << "culling " << c.bCull << ", face 0x" << std::hex << c.eFace;
    }
    // A fresh map, then one query that culls everything: its encode pass
    // still writes the deformed square into the position map.
    ASSERT_EQ(pObj->SetVertices(&kSquare[0][0], nullptr, nullptr, 4), 0);
    ASSERT_EQ(pObj->SetTriangles(tri, 2), 0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    Query(*m, 450, 300, 450, 300);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    const sqtest::MAPINFO map = sqtest::ReadMap(pObj->m_uPositionMap, GL_RGB);
    // One RGB texel for each of the 4 vertices makes 12 floats; the assertion also guards the
    // indexing below.
    ASSERT_EQ(map.texels.size(), 12u);
    // The x of vertex v lies at index 3 * v: vertex 1 starts at x = 1, so index 3 must hold 2.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(map.texels[3 * v], kSquare[v][0] + 1.0f) << "vertex " << v;
}
void DrawNothing(CIntObj*, int) {}
void DrawColouredSquare(CIntObj* pObj, int iUser)
{
    // Alpha 2 lies outside 0 .. 1 on purpose: a clamped target would read 1.
    glColor4f(0.25f, 0.5f, 0.75f, 2.0f);
    DrawFrontSquare(pObj, 0, iUser);
}

// With OUT_CUSTOM alone the custom target is target 0, and it holds only
// what the custom callback draws (colours unclamped), not the padding of a
// group program.
TEST_F(QueryRun, TheCustomTargetHoldsOnlyWhatTheCustomCallbackDraws)
{
    const int kinds[] = {OUT_CUSTOM, LIST_END};
    Configure(kinds);
    ASSERT_EQ(m->m_iNumTargets, 1);
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m->CreateObject(&pObj, nullptr, nullptr), 0);
    const float kSquare[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    ASSERT_EQ(pObj->SetVertices(&kSquare[0][0], nullptr, nullptr, 4), 0);
    ASSERT_EQ(pObj->BuildPrograms(), 0);
    LoadCamera(Camera::Perspective, m.get());
    const struct
    {
        PFNCUSTOMCALLBACK pfn;
        float rgba[4];
    } kCases[] = {{DrawNothing, {0, 0, 0, 0}}, {DrawColouredSquare, {0.25f, 0.5f, 0.75f, 2.0f}}};
    // The query callback draws the square in both cases and only the custom callback changes, so a
    // non-zero value in the first case would have to come from elsewhere than the custom callback.
    for (const auto& c : kCases)
    {
        pObj->SetQueryCallbacks(DrawFrontSquare, c.pfn);
        const Results r = Query(*m, 300, 300, 300, 300);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(r.At(OUT_CUSTOM, ch, 0, 0), c.rgba[ch]) << "channel " << ch;
    }
}
} // namespace
