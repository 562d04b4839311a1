// Reliability: a bad-input table over the public operations, calls in the
// wrong order, GL resource hygiene over many cycles, and a bounded soak.
#include "gl_program.h"
#include "gl_test.h"
#include "meshgen.h"
#include "scoped_dir.h"
#include "views.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glu.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A grid of (k + 1)^2 vertices over [-1, 1]^2 at z = z0, bumped by a small
// height so that normals vary. Drawn from the object's own arrays with the
// vertex index in the colour (slot 1) and (u, v, index, 1) in texture set 0.
struct GRID
{
    // Packed arrays: pos has three floats per vertex, uv has two and tri has three ints per
    // triangle, so callers get the counts back by dividing the sizes by 3. For k = 4 that is 75
    // floats in pos for 25 vertices and 96 ints in tri for 32 triangles; several tests below pass
    // 25 and 32 as plain numbers.
    std::vector<float> pos, uv;
    std::vector<int> tri;
};

// Takes the flat grid of the mesh helper and overwrites each z with a shallow paraboloid: z0 at
// the centre, z0 + 0.1 * (1 + 1) = z0 + 0.2 at the corners. The slope is (0.2x, 0.2y), so the
// normals near the centre differ from straight up by a small but measurable amount.
GRID MakeGrid(int k, float z0)
{
    sqtest::MESH m = sqtest::MakeGrid(k, 1.0f);
    for (size_t v = 0; v < m.vPos.size(); v += 3)
    {
        const float x = m.vPos[v], y = m.vPos[v + 1];
        m.vPos[v + 2] = z0 + 0.1f * (x * x + y * y);
    }
    return {m.vPos, m.vUV, m.vTri};
}

// Serves as the query callback and, through EncodeObject, as the encode callback. It draws from
// the object's own triangle and position arrays in immediate mode and ignores both integers. An
// object with no triangles draws nothing, because the loop bound is 0.
void DrawObject(CIntObj* pObj, int, int)
{
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * pObj->m_iNumTriangles; ++i)
    {
        const int v = pObj->m_pTriangles[i];
        // The vertex index travels as a float colour, which is exact up to 2^24. Colour and
        // texture coordinate must be set before glVertex3fv, since that call emits the vertex with
        // the attributes current at that moment.
        const float f = static_cast<float>(v);
        glColor4f(f, f, f, f);
        // Texture coordinates are optional in SetVertices; without them the set becomes (0, 0,
        // index, 1), so that the index still arrives in the third component.
        const float u = pObj->m_pTexCoords ? pObj->m_pTexCoords[2 * v] : 0.0f;
        const float w = pObj->m_pTexCoords ? pObj->m_pTexCoords[2 * v + 1] : 0.0f;
        glTexCoord4f(u, w, f, 1.0f);
        glVertex3fv(pObj->m_pPositions + 3 * v);
    }
    glEnd();
}
// Adapts DrawObject to the two-argument signature of the encode callback, so that encoding and
// querying send identical attributes for each vertex. If the two passes drew different indices,
// the query would look up the wrong vertex.
void EncodeObject(CIntObj* pObj, int iUser)
{
    DrawObject(pObj, 0, iUser);
}

// Depth, a four-channel attribute and a normal take 1 + 4 + 3 = 8 channels, which fill two RGBA
// targets. The normal is a derived output: with it in the list, RunQuery depends on the geometry
// programs and returns -5 once they are deleted.
const int kKinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_NORMAL, LIST_END};
// Slot 1 has to carry the vertex index; a list without it is refused. Slot 2 feeds OUT_ATTR_RGBA,
// so dropping the second pair lets SetInputBindings succeed but makes RunQuery return -8.
const INPUTBINDING kBindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};

class Reliability : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        sqtest::LoadPerspectiveView();
    }
    // A manager with outputs, bindings, geometry programs and a picked
    // region over the window's centre.
    static void Configure(CIntManager& m)
    {
        // A failing ASSERT returns from this helper alone; the calling test goes on unless it
        // checks HasFatalFailure itself.
        ASSERT_EQ(m.SetOutputs(kKinds), 0);
        ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        ASSERT_EQ(m.LoadGeometryPrograms(), 0);
        m.SetNearPlane(1.0f);
        m.SetFarPlane(20.0f);
        // Corners are inclusive: 296 to 303 gives 8 x 8 = 64 texels, hence 256 floats per target.
        // The tests that index results with 64 or 256 depend on this size.
        ASSERT_EQ(m.SetRegion(296, 296, 303, 303), 0);
    }
    // Creates and fills an object with the identity pre-deformation. It checks with EXPECT because
    // the ASSERT macros need a function returning void. A failed creation gives null, and callers
    // that go on to use the pointer have to test for it.
    static CIntObj* AddGrid(CIntManager& m, const GRID& g)
    {
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        if (pObj == nullptr)
            return nullptr;
        pObj->SetEncodeCallback(EncodeObject);
        pObj->SetQueryCallbacks(DrawObject, nullptr);
        EXPECT_EQ(pObj->SetPreVSDeform(g_szIdentityPreVSDeform), 0);
        // Vertices go in before triangles: SetTriangles checks its indices against the current
        // vertex count, so in the reverse order a new object would refuse the whole list with -1.
        EXPECT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), nullptr, static_cast<int>(g.pos.size() / 3)), 0);
        EXPECT_EQ(pObj->SetTriangles(g.tri.data(), static_cast<int>(g.tri.size() / 3)), 0);
        return pObj;
    }
    // Runs a query and returns target 0's texels (depth, rgba.rgb) and
    // target 1 (rgba.a, normal) for the region.
    static std::vector<float> Query(CIntManager& m)
    {
        // The size comes from the region the manager holds, not from the one asked for, because
        // SetRegion clamps to the window.
        const int W = m.m_iX1 - m.m_iX0 + 1, H = m.m_iY1 - m.m_iY0 + 1;
        // The fill value -7 marks floats that GetResults did not write. Without it, a skipped
        // target would look like an empty one, whose texels read 0.
        std::vector<float> out(static_cast<size_t>(m.m_iNumTargets) * W * H * 4, -7.0f);
        std::vector<float*> buffers;
        // The targets lie one after another in a single vector: with an 8 x 8 region, target 1
        // begins at float 256. The vector must not be resized once these pointers are taken.
        for (int t = 0; t < m.m_iNumTargets; ++t)
            buffers.push_back(out.data() + static_cast<size_t>(t) * W * H * 4);
        EXPECT_EQ(m.RunQuery(), 0);
        EXPECT_EQ(m.GetResults(buffers.data()), 0);
        return out;
    }
};

// A 1 x 1 RGBA32F 2D texture whose texel holds f in every channel.
GLuint OneTexelTexture(float f)
{
    // The caller owns the returned name and deletes it. No filter is set: the default minifying
    // filter wants a full mipmap chain, and for a 1 x 1 image level 0 is that whole chain, so the
    // texture is complete as it stands.
    GLuint uTexture = 0;
    glGenTextures(1, &uTexture);
    glBindTexture(GL_TEXTURE_2D, uTexture);
    const float fTexel[4] = {f, f, f, f};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, 1, 1, 0, GL_RGBA, GL_FLOAT, fTexel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return uTexture;
}

// Everything a failed call must leave alone.
std::string Snapshot(const CIntManager& m, const CIntObj* pObj)
{
    // The state is gathered as raw bytes, so that two snapshots compare with one string comparison
    // and floats match bit for bit. Build logs are left out, since a failed call is expected to
    // write them, and so is the geometry program handle m_hVertexN.
    std::string s;
    auto add = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    add(m.m_Groups, sizeof(m.m_Groups));
    add(m.m_Layout, sizeof(m.m_Layout));
    add(m.m_bOutputs, sizeof(m.m_bOutputs));
    add(&m.m_iNumTargets, sizeof(int));
    add(&m.m_iNumGroups, sizeof(int));
    add(&m.m_iNumDerivedMaps, sizeof(int));
    add(&m.m_bAnyOutput, sizeof(bool));
    add(&m.m_uFramebuffer, sizeof(GLuint));
    add(m.m_uTargets, sizeof(m.m_uTargets));
    int r[4] = {m.m_iX0, m.m_iY0, m.m_iX1, m.m_iY1};
    add(r, sizeof(r));
    // The text itself is appended rather than its pointer, so a declaration rebuilt with equal
    // wording counts as unchanged; null counts as empty.
    s += m.m_szPSDeformDecl ? m.m_szPSDeformDecl : "";
    s += std::to_string(m.m_Objects.size());
    if (pObj != nullptr)
    {
        // The counts go in ahead of the arrays, whose contents are then copied in full. An array
        // overwritten in place therefore shows up, even if its address stays the same.
        add(&pObj->m_iNumVertices, sizeof(int));
        add(&pObj->m_iNumTriangles, sizeof(int));
        add(pObj->m_pPositions, sizeof(float) * 3 * pObj->m_iNumVertices);
        add(pObj->m_pTriangles, sizeof(int) * 3 * pObj->m_iNumTriangles);
        add(&pObj->m_uPositionMap, sizeof(GLuint) * 12);
        add(pObj->m_hGroups, sizeof(pObj->m_hGroups));
        add(&pObj->m_hRender, sizeof(GLhandleARB));
        add(&pObj->m_fFitScale, sizeof(float));
    }
    return s;
}

TEST_F(Reliability, BadInputGetsItsCodeAndChangesNothing)
{
    CIntManager m;
    Configure(m);
    const GRID g = MakeGrid(4, 0.0f);
    CIntObj* pObj = AddGrid(m, g);
    ASSERT_NE(pObj, nullptr);
    // The reference answer, taken before the bad calls and compared with exact float equality
    // after them. Snapshot sees the fields; this sees what a query makes of them.
    const std::vector<float> before = Query(m);

    // Built with new instead of CreateObject, so the manager does not list it and DestroyObject
    // has to answer -3 without touching it. The test therefore keeps ownership and frees it at the
    // end.
    CIntObj* pStray = new CIntObj(&m, nullptr, nullptr); // never registered
    ASSERT_EQ(pStray->CreateAttributeMaps(), 0);
    const float kOne[3] = {0, 0, 0};
    const int kTri[3] = {0, 1, 2};
    // The grid has 25 vertices, so 24 is the last valid index and 25 the first invalid one. The
    // bad index comes last, after two good ones.
    const int kOutOfRange[3] = {0, 1, 25};
    const int kNegative[3] = {0, -1, 2};
    // Ids run 0 to 11, then 12 % 12 = 0 repeats the first.
    INPUTBINDING thirteen[14];
    for (int i = 0; i < 13; ++i)
        thirteen[i] = {i % 12, 1}; // the 13th repeats id 0
    thirteen[13] = {LIST_END, 0};
    // Twelve distinct ids with slot 1, but the last pair names slot 5. The fault sits at the end,
    // so a setter that applied pairs while reading them would already have changed something.
    INPUTBINDING twelveBadSlot[13];
    for (int i = 0; i < 12; ++i)
        twelveBadSlot[i] = {i, i == 11 ? 5 : 1};
    twelveBadSlot[12] = {LIST_END, 0};
    float* nullBuffers[3] = {nullptr, nullptr, nullptr};
    struct ROW
    {
        // Name of the call for the failure message, the call, and its expected code; calls that
        // return nothing are wrapped to give 0. The vertex and triangle arrays hold a single
        // element, so the huge counts have to be refused before the data is read. 2^24 + 1 =
        // 16777217 is the first whole number a float cannot hold, and indices travel as floats.
        // NaN gets its own row since a test for "less than zero" alone would let it pass.
        const char* szCall;
        std::function<int()> call;
        int iExpected;
    } rows[] = {
        {"SetOutputs(null)", [&] { return m.SetOutputs(nullptr); }, -1},
        {"SetInputBindings(null)", [&] { return m.SetInputBindings(nullptr); }, -1},
        {"SetInputBindings(13 pairs, a repeat last)", [&] { return m.SetInputBindings(thirteen); }, -1},
        {"SetInputBindings(12 pairs, bad slot last)", [&] { return m.SetInputBindings(twelveBadSlot); }, -1},
        {"CreateObject(null out)", [&] { return m.CreateObject(nullptr, nullptr, nullptr); }, -2},
        {"DestroyObject(null)", [&] { return m.DestroyObject(nullptr); }, -3},
        {"DestroyObject(unregistered)", [&] { return m.DestroyObject(pStray); }, -3},
        {"GetResults(null)", [&] { return m.GetResults(nullptr); }, -1},
        {"GetResults(null entries)", [&] { return m.GetResults(nullBuffers); }, -1},
        {"TryGetResults(null)", [&] { return m.TryGetResults(nullptr); }, -1},
        {"GetObjects(null)",
         [&]
         {
             m.GetObjects(nullptr);
             return 0;
         },
         0},
        {"GetRegion(null, ...)",
         [&]
         {
             m.GetRegion(nullptr, nullptr, nullptr, nullptr);
             return 0;
         },
         0},
        {"SetVertices(null)", [&] { return pObj->SetVertices(nullptr, nullptr, nullptr, 3); }, -1},
        {"SetVertices(n = 0)", [&] { return pObj->SetVertices(kOne, nullptr, nullptr, 0); }, -1},
        {"SetVertices(n = -5)", [&] { return pObj->SetVertices(kOne, nullptr, nullptr, -5); }, -1},
        {"SetVertices(n = INT_MAX)", [&] { return pObj->SetVertices(kOne, nullptr, nullptr, INT_MAX); }, -1},
        {"SetVertices(n = 2^24 + 1)", [&] { return pObj->SetVertices(kOne, nullptr, nullptr, (1 << 24) + 1); }, -1},
        {"SetTriangles(null)", [&] { return pObj->SetTriangles(nullptr, 1); }, -1},
        {"SetTriangles(t = 0)", [&] { return pObj->SetTriangles(kTri, 0); }, -1},
        {"SetTriangles(t = -1)", [&] { return pObj->SetTriangles(kTri, -1); }, -1},
        {"SetTriangles(t = INT_MAX)", [&] { return pObj->SetTriangles(kTri, INT_MAX); }, -1},
        {"SetTriangles(index = n)", [&] { return pObj->SetTriangles(kOutOfRange, 1); }, -1},
        {"SetTriangles(index < 0)", [&] { return pObj->SetTriangles(kNegative, 1); }, -1},
        {"SetFitScale(-1)", [&] { return pObj->SetFitScale(-1.0f); }, -1},
        {"SetFitScale(NaN)", [&] { return pObj->SetFitScale(std::nanf("")); }, -1},
        {"SetTransform(null)",
         [&]
         {
             pObj->SetTransform(nullptr);
             return 0;
         },
         0},
    };
    for (const ROW& row : rows)
    {
        // Taken anew for each row, so that a change is reported against the call that made it and
        // not against the rows after it.
        const std::string snapshot = Snapshot(m, pObj);
        EXPECT_EQ(row.call(), row.iExpected) << row.szCall;
        EXPECT_EQ(Snapshot(m, pObj), snapshot) << row.szCall << " changed something";
    }
    EXPECT_EQ(Query(m), before) << "the query answers as before";
    // The refused DestroyObject left this object alive, and its maps were made by hand above, so
    // both are released here while the manager still exists.
    pStray->ReleaseAttributeMaps();
    delete pStray;
}

// A choice of outputs that cannot be made (an object's programs do not
// build; the geometry programs it needs do not load) changes nothing, the
// results included; a query whose derived outputs lost their geometry
// programs refuses to run.
TEST_F(Reliability, FailedOutputChoicesChangeNothingAndQueriesRefuseWhatTheyCannotCompute)
{
    CIntManager m;
    Configure(m);
    CIntObj* pObj = AddGrid(m, MakeGrid(4, 0.0f));
    ASSERT_NE(pObj, nullptr);
    const std::vector<float> before = Query(m);
    const std::string snapshot = Snapshot(m, pObj);
    // Tangents, curvature and a tensor all need the geometry programs, and the list differs from
    // kKinds in its layout. A choice applied halfway would therefore show in the snapshot.
    const int kDerived[] = {OUT_DEPTH, OUT_TANGENTS, OUT_CURVATURE, OUT_TENSOR3, LIST_END};

    // A pixel deformation that does not compile, enabled without a rebuild.
    const char kBroken[] = "PSDEFORM fPSDeform( PSDEFORM In ) { return sq_undeclared; }\n";
    // The text is planted directly in the field because SetPSDeform would build it and refuse it.
    // The array form of new matches the delete[] that frees these texts, and sizeof includes the
    // terminating zero.
    pObj->m_szPSDeform = new char[sizeof kBroken];
    std::memcpy(pObj->m_szPSDeform, kBroken, sizeof kBroken);
    pObj->EnablePSDeform(true);
    // The object's programs are rebuilt for the new outputs, and the flag set above brings the
    // broken text into that build. -1 stands for this failure; geometry programs that do not load
    // give -3 further down.
    EXPECT_EQ(m.SetOutputs(kDerived), -1);
    EXPECT_NE(std::strstr(pObj->m_szBuildLog, "sq_undeclared"), nullptr);
    EXPECT_EQ(Snapshot(m, pObj), snapshot);
    // Turned off again before going on: the text stays in the object, and the SetOutputs calls
    // below would otherwise fail on it with -1.
    pObj->EnablePSDeform(false);
    EXPECT_EQ(Query(m), before);

    // Geometry programs gone, and a broken one in the working directory.
    EXPECT_EQ(m.DeleteGeometryPrograms(), 0);
    EXPECT_EQ(m.RunQuery(), -5) << "the normal needs the geometry programs";
    // mkdtemp writes the unique suffix into its argument, so this has to be a writable array and
    // not a pointer to a literal.
    char szDir[] = "/tmp/sqrelXXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(szDir);
    std::FILE* pFile = std::fopen("vertexn.glsl", "w");
    ASSERT_NE(pFile, nullptr);
    // A file of this name in the working directory is picked up by the loader. Its body uses an
    // undeclared name, so the file is found and read but does not compile.
    std::fputs("void main() { gl_FragColor = vUndeclared; }\n", pFile);
    std::fclose(pFile);
    // The result is kept and checked only after the working directory is restored and the folder
    // removed. A check placed in between could leave later tests running in a deleted folder.
    const int iResult = m.SetOutputs(kDerived);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(szDir);
    EXPECT_EQ(iResult, -3);
    EXPECT_NE(m.m_szGeometryLog, nullptr);
    // Still equal to the first snapshot although the geometry programs were deleted in between,
    // because Snapshot does not record their handle.
    EXPECT_EQ(Snapshot(m, pObj), snapshot);

    // In a folder with the programs, the choice loads them and queries run.
    ASSERT_EQ(m.SetOutputs(kKinds), 0);
    EXPECT_EQ(Query(m), before);
}

// The object's texts, flags and program handles: what a failed setter
// must leave as it was.
std::string ProgramState(const CIntObj* pObj)
{
    // Texts are compared by content and programs by handle. "(null)" keeps an absent text apart
    // from an empty one, and the bars keep neighbouring texts from running together. The build log
    // is not included, because a failing setter has to change it.
    std::string s;
    for (const char* sz :
         {pObj->m_szPreVSDeform, pObj->m_szPreVSDeformStore, pObj->m_szPSDeform, pObj->m_szPostVSDeform})
        s += std::string(sz ? sz : "(null)") + "|";
    s += std::to_string(pObj->m_bPreVSDeform) + std::to_string(pObj->m_bPSDeform) +
         std::to_string(pObj->m_bPostVSDeform);
    for (GLhandleARB h : {pObj->m_hPreDeform, pObj->m_hPreDeformStore, pObj->m_hRender})
        s += " " + std::to_string(h);
    for (GLhandleARB h : pObj->m_hGroups)
        s += " " + std::to_string(h);
    return s;
}

// A deformation text that does not build, through each setter: the call
// fails with the reason in the build log and changes nothing else: the
// object keeps its programs, texts and flags, a query reads what it read
// before (depth and normal at the centre), and SetOutputs with the same
// kinds rebuilds it from the texts it kept.
TEST_F(Reliability, BadTextsFailCleanlyAndTheObjectRecovers)
{
    CIntManager m;
    Configure(m);
    const GRID g = MakeGrid(4, 0.0f);
    CIntObj* pObj = AddGrid(m, g);
    ASSERT_EQ(pObj->SetPostVSDeform(g_szIdentityPostVSDeform), 0);
    const std::vector<float> before = Query(m);
    // Texel 27 of the 8 x 8 region is row 3, column 3, window pixel (299, 299); times 4 gives its
    // first channel, the depth. Without this check the comparisons below could pass on an empty
    // picture.
    ASSERT_GT(before[4 * 27], 0.0f) << "the centre pixel shows the grid";
    // 2 << 20 is 2097152 characters, to show that a very long text is refused like the others. The
    // last text below looks valid but lacks the semicolon after its return value.
    const std::string huge(2 << 20, 'x');
    const char* const texts[] = {"", "garbage", huge.c_str(), "VSDEFORM fPreVSDeform( VSDEFORM In ) { return In }"};
    // Pointers to members let one loop try each text on each of the three stages: 4 x 3 = 12
    // failing calls on the same object. Damage left by one call would also spoil the comparisons
    // after it.
    int (CIntObj::*const setters[])(const char*) = {&CIntObj::SetPreVSDeform, &CIntObj::SetPSDeform,
                                                    &CIntObj::SetPostVSDeform};
    for (const char* sz : texts)
        for (auto pfnSet : setters)
        {
            const std::string state = ProgramState(pObj);
            EXPECT_EQ((pObj->*pfnSet)(sz), -1);
            EXPECT_NE(pObj->m_szBuildLog, nullptr);
            EXPECT_EQ(ProgramState(pObj), state);
            EXPECT_EQ(Query(m), before) << "a failed setter changed the query";
        }
    // Null for a stage whose rebuild fails (a template that cannot be read)
    // changes nothing either.
    {
        sqtest::ScopedDir dir;
        // A directory takes the place of the template file: the name exists in the shader folder
        // but cannot be read as a file. Removing the text needs a rebuild, so that rebuild fails
        // while the old program is still in use.
        std::filesystem::create_directory(dir.Dir() / "encodevs.glsl");
        ASSERT_EQ(m.SetShaderDirectory(dir.Dir().string().c_str()), 0);
        const std::string state = ProgramState(pObj);
        EXPECT_EQ(pObj->SetPostVSDeform(nullptr), -1);
        EXPECT_EQ(ProgramState(pObj), state);
        // Has to happen before the block ends, as ScopedDir then removes the folder and later
        // builds would be sent to a place that is gone.
        ASSERT_EQ(m.SetShaderDirectory(nullptr), 0);
    }
    // A failed text leaves the previous one in force.
    EXPECT_EQ(Query(m), before);
    // This rebuild succeeds only if the object still holds the good texts; a bad text left behind
    // would surface here. A successful build also clears the log, which the next line checks.
    ASSERT_EQ(m.SetOutputs(kKinds), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    EXPECT_EQ(pObj->m_szBuildLog, nullptr);
    EXPECT_EQ(Query(m), before);
}

// A deformation text may not use the library's own names: declared there, a
// sampler s0 or s1 would be the query program's position or normal map and
// read the application's texture instead. The setter refuses the text with
// the name in the build log, and results stay as they were, also after a
// texture is set under the library's name; a name in a comment is no use.
TEST_F(Reliability, LibraryNamesAreReservedInDeformationTexts)
{
    CIntManager m;
    Configure(m);
    const GRID g = MakeGrid(4, 0.0f);
    CIntObj* pObj = AddGrid(m, g);
    const std::vector<float> before = Query(m);
    // The value is non-zero on purpose: a program that wrongly sampled this texture would shift
    // depth or texture coordinates by 0.25, and the comparison with the earlier query would fail.
    const GLuint uTexture = OneTexelTexture(0.25f);
    const struct CASE
    {
        // The setter to call, the text it has to refuse and the reserved name expected in the log.
        // The third text uses s0 without declaring it, so use alone is enough for refusal. The
        // fourth uses s1 in code and s2 in a comment, and the log has to name s1.
        int (CIntObj::*pfnSet)(const char*);
        const char* szText;
        const char* szName;
    } cases[] = {
        {&CIntObj::SetPSDeform,
         "uniform sampler2D s1;\nPSDEFORM fPSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n"
         "  Out.vTex0 += texture2D(s1, vec2(0.5));\n  return Out;\n}\n",
         "s1"},
        {&CIntObj::SetPSDeform,
         "uniform sampler2D s0;\nPSDEFORM fPSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n"
         "  Out.vTex0 += texture2D(s0, vec2(0.5));\n  return Out;\n}\n",
         "s0"},
        {&CIntObj::SetPostVSDeform,
         "PSDEFORM fPostVSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n"
         "  Out.vPos.z += texture2DLod(s0, vec2(0.5), 0.0).x;\n  return Out;\n}\n",
         "s0"},
        {&CIntObj::SetPreVSDeform,
         "uniform sampler2D s1;\nVSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
         "  Out.vPos.z += texture2DLod(s1, vec2(0.5), 0.0).x; /* s2 */\n  return Out;\n}\n",
         "s1"},
        {&CIntObj::SetPSDeform,
         "uniform int g_iVtMapSize;\nPSDEFORM fPSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n"
         "  Out.vTex0.x += float(g_iVtMapSize);\n  return Out;\n}\n",
         "g_iVtMapSize"},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ((pObj->*c.pfnSet)(c.szText), -1) << c.szText;
        ASSERT_NE(pObj->m_szBuildLog, nullptr);
        EXPECT_NE(std::string(pObj->m_szBuildLog).find(std::string("the name ") + c.szName + " is reserved"),
                  std::string::npos)
            << pObj->m_szBuildLog;
        EXPECT_EQ(Query(m), before) << c.szText;
    }
    // The texts were refused, but an application can still attach a texture under one of these
    // names. The query's own samplers must keep their maps, so the results may not move.
    for (const char* szName : {"s0", "s1", "g_iVtMapSize"})
    {
        pObj->SetDeformTexture(szName, uTexture);
        EXPECT_EQ(Query(m), before) << "a texture set as " << szName;
    }
    // Named only in comments, and as part of longer names: accepted.
    EXPECT_EQ(pObj->SetPSDeform("// reads no s1\nfloat s10x = 1.0; /* s0 */\nPSDEFORM fPSDeform( PSDEFORM In )\n"
                                "{\n  return In;\n}\n"),
              0)
        << pObj->m_szBuildLog;
    // The accepted text returns its input unchanged, so the answer equals the first one although
    // the programs were rebuilt.
    EXPECT_EQ(Query(m), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &uTexture);
}

// Post-deformation that reads the texture set bound on slot 2.
const char* const kPostReadsTex0 = "PSDEFORM fPostVSDeform( PSDEFORM In )\n"
                                   "{\n"
                                   "  PSDEFORM Out = In;\n"
                                   "  Out.vTex0.x += 0.0;\n"
                                   "  return Out;\n"
                                   "}\n";

// Bindings for which one object's programs cannot build (its
// post-deformation reads an attribute the new bindings drop): the call
// fails, and every object, the one built first included, keeps its
// programs, build log and results; the manager keeps its bindings.
TEST_F(Reliability, FailedBindingsChangeNoObject)
{
    CIntManager m;
    Configure(m);
    // Two grids at different depths give the objects different data, so mixing up their programs
    // or maps could show in the results.
    const GRID g = MakeGrid(4, 0.0f), far = MakeGrid(4, -1.0f);
    CIntObj* pFirst = AddGrid(m, far);
    CIntObj* pSecond = AddGrid(m, g);
    ASSERT_EQ(pSecond->SetPostVSDeform(kPostReadsTex0), 0) << pSecond->m_szBuildLog;
    const std::vector<float> before = Query(m);
    const std::string first = ProgramState(pFirst), second = ProgramState(pSecond);
    const std::string decl = m.m_szPSDeformDecl;
    // Drops ATTR_TEXCOORD0, the attribute that the second object's text reads through vTex0. The
    // bindings by themselves are acceptable: a missing slot 2 is reported by RunQuery and not by
    // SetInputBindings, so the -1 comes from the object's build.
    const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {LIST_END, 0}};
    EXPECT_EQ(m.SetInputBindings(bindings), -1);
    ASSERT_NE(pSecond->m_szBuildLog, nullptr);
    // The first object has no text that objects to the new bindings, so it must show neither a log
    // nor new handles, even though the call failed on its neighbour.
    EXPECT_EQ(pFirst->m_szBuildLog, nullptr);
    EXPECT_EQ(ProgramState(pFirst), first);
    EXPECT_EQ(ProgramState(pSecond), second);
    EXPECT_EQ(std::string(m.m_szPSDeformDecl), decl);
    // Entry 1 is the pair missing from the refused list, so it shows that the old table is still
    // in place.
    EXPECT_EQ(m.m_pBindings[1].iAttribute, ATTR_TEXCOORD0);
    EXPECT_EQ(Query(m), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// No public call leaves a GL error queued, in each state that changes
// what the calls touch: a manager with nothing set, a configured one with a
// deformed object (parameters and a texture set), that object after its
// pre-deformation was removed, and after a failed build. Each call runs on
// a fresh copy of its state and must leave glGetError clean.
TEST_F(Reliability, NoPublicCallLeavesAGLError)
{
    const GRID g = MakeGrid(4, 0.0f);
    const GLuint uTexture = OneTexelTexture(1.0f);
    GLuint uCube = 0;
    glGenTextures(1, &uCube);
    // glGenTextures only reserves a name; the first bind turns it into a texture and fixes its
    // target. After this the name is a cube map, and binding it to GL_TEXTURE_2D would raise
    // GL_INVALID_OPERATION, which is the case SetDeformTexture is tried with below.
    glBindTexture(GL_TEXTURE_CUBE_MAP, uCube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // An application-side vertex shader built around the library's vertex source: it passes the
    // index from the red channel to fDeformedVertex and projects the position it gets back.
    // ApplyDeformation is later called with this program.
    const std::string view = std::string("#version 120\n") + CIntObj::GetDeformedVertexSource() +
                             "void main()\n{\n  vec4 p;\n  vec3 n;\n  fDeformedVertex(gl_Color.x, p, n);\n"
                             "  gl_Position = gl_ModelViewProjectionMatrix * p;\n}\n";
    const GLuint uView =
        sqtest::BuildProgram(view.c_str(), "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    const char* const kUsesParameters = "uniform float g_fLift;\n"
                                        "uniform sampler2D g_sLift;\n"
                                        "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
                                        "{\n"
                                        "  VSDEFORM Out = In;\n"
                                        "  Out.vPos.z += g_fLift * texture2DLod(g_sLift, vec2(0.5), 0.0).r;\n"
                                        "  return Out;\n"
                                        "}\n";
    // The first value is 0.5 and the other fifteen are 0. The spare length covers the call below
    // that passes 4 as a size.
    const float fValues[16] = {0.5f};
    const struct STATE
    {
        const char* szName;
        // Receives the pointer by reference, since each state makes its own object. Results are
        // not checked here: the loop below tests for a null object and for GL errors after the
        // set-up.
        std::function<void(CIntManager&, CIntObj*&)> set;
    } states[] = {
        {"nothing set", [](CIntManager& m, CIntObj*& pObj) { m.CreateObject(&pObj, nullptr, nullptr); }},
        {"deformed object",
         [&](CIntManager& m, CIntObj*& pObj)
         {
             Configure(m);
             pObj = AddGrid(m, g);
             pObj->SetPreVSDeform(kUsesParameters);
             pObj->SetPostVSDeform(g_szIdentityPostVSDeform);
             pObj->SetDeformParameter("g_fLift", 1, 1, fValues);
             pObj->SetDeformTexture("g_sLift", uTexture);
             Query(m);
         }},
        {"pre-deformation removed",
         [&](CIntManager& m, CIntObj*& pObj)
         {
             Configure(m);
             pObj = AddGrid(m, g);
             pObj->SetPreVSDeform(kUsesParameters);
             pObj->SetDeformParameter("g_fLift", 1, 1, fValues);
             // The query runs the deformation once with its parameter, so that the removal that
             // follows deals with programs already in use and not with freshly built ones.
             Query(m);
             pObj->SetPreVSDeform(nullptr);
         }},
        {"failed build",
         [&](CIntManager& m, CIntObj*& pObj)
         {
             Configure(m);
             pObj = AddGrid(m, g);
             pObj->SetPSDeform("garbage");
         }},
        {"every output kind, a custom callback",
         [&](CIntManager& m, CIntObj*& pObj)
         {
             Configure(m);
             const int kAll[] = {OUT_DEPTH,  OUT_ATTR_RG,   OUT_TANGENTS, OUT_ATTR_RGBA, OUT_CUSTOM,
                                 OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2,  OUT_TENSOR3,   LIST_END};
             m.SetOutputs(kAll);
             // Replaces the bindings from Configure so that slots 0, 1 and 2 are all occupied, as
             // the attribute outputs in this list read from the slots.
             const INPUTBINDING all[] = {{ATTR_TEXCOORD0, 0}, {ATTR_COLOR0, 1}, {ATTR_TEXCOORD1, 2}, {LIST_END, 0}};
             m.SetInputBindings(all);
             pObj = AddGrid(m, g);
             // The second callback receives the object and one integer; the lambda passes them on
             // to DrawObject, so the custom pass draws the same geometry.
             pObj->SetQueryCallbacks(DrawObject, [](CIntObj* p, int i) { DrawObject(p, 0, i); });
             Query(m);
         }},
    };
    // Declared outside the calls, so that the memory handed to TryGetResults outlives the lambda
    // that passes it.
    std::vector<float> results;
    std::vector<float*> buffers(16, nullptr);
    const struct CALL
    {
        const char* szName;
        std::function<void(CIntManager&, CIntObj*)> call;
    } calls[] = {
        {"SetOutputs", [](CIntManager& m, CIntObj*) { m.SetOutputs(kKinds); }},
        {"SetInputBindings", [](CIntManager& m, CIntObj*) { m.SetInputBindings(kBindings); }},
        {"LoadGeometryPrograms", [](CIntManager& m, CIntObj*) { m.LoadGeometryPrograms(); }},
        {"DeleteGeometryPrograms, RunQuery",
         [](CIntManager& m, CIntObj*)
         {
             m.DeleteGeometryPrograms();
             m.RunQuery();
         }},
        {"SetRegion", [](CIntManager& m, CIntObj*) { m.SetRegion(10, 10, 40, 20); }},
        {"planes",
         [](CIntManager& m, CIntObj*)
         {
             m.SetNearPlane(2.0f);
             m.SetFarPlane(30.0f);
         }},
        {"RunQuery", [](CIntManager& m, CIntObj*) { m.RunQuery(); }},
        {"the application's camera, RunQuery",
         [](CIntManager& m, CIntObj* p)
         {
             const float fIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             m.SetProjectionMatrix(fIdentity);
             p->SetModelViewMatrix(fIdentity);
             m.RunQuery();
             m.SetProjectionMatrix(nullptr);
             p->SetModelViewMatrix(nullptr);
         }},
        {"GetResults",
         [&](CIntManager& m, CIntObj*)
         {
             std::vector<std::vector<float>> out;
             m.GetResults(out);
         }},
        {"RequestResults, TryGetResults",
         [&](CIntManager& m, CIntObj*)
         {
             // Room for 16 targets of 64 RGBA texels, the 8 x 8 region of Configure. Target t
             // starts at float 256 * t, so target 2 starts at 512.
             results.assign(16 * 4 * 64, 0.0f);
             for (int t = 0; t < 16; ++t)
                 buffers[t] = results.data() + 4 * 64 * t;
             m.RequestResults();
             m.TryGetResults(buffers.data());
         }},
        {"Render, DrawDebugOverlay",
         [](CIntManager& m, CIntObj*)
         {
             m.Render();
             m.DrawDebugOverlay();
         }},
        {"CreateObject, DestroyObject",
         [](CIntManager& m, CIntObj*)
         {
             CIntObj* p = nullptr;
             // Destroys only what was created, so the pair adds no second failure of its own.
             if (m.CreateObject(&p, nullptr, nullptr) == 0)
                 m.DestroyObject(p);
         }},
        {"SetVertices, SetTriangles",
         [&](CIntManager&, CIntObj* p)
         {
             p->SetVertices(g.pos.data(), g.uv.data(), nullptr, 25);
             p->SetTriangles(g.tri.data(), 32);
         }},
        {"SetPreVSDeform", [](CIntManager&, CIntObj* p) { p->SetPreVSDeform(g_szIdentityPreVSDeform); }},
        {"SetPreVSDeform(null)", [](CIntManager&, CIntObj* p) { p->SetPreVSDeform(nullptr); }},
        {"SetPSDeform", [](CIntManager&, CIntObj* p) { p->SetPSDeform(g_szIdentityPSDeform); }},
        {"SetPostVSDeform(null)", [](CIntManager&, CIntObj* p) { p->SetPostVSDeform(nullptr); }},
        {"SetDeformParameter",
         [&](CIntManager&, CIntObj* p)
         {
             p->SetDeformParameter("g_fLift", 1, 1, fValues);
             p->SetDeformParameter("g_fNew", 4, 1, fValues);
         }},
        {"SetDeformTexture",
         [&](CIntManager&, CIntObj* p)
         {
             p->SetDeformTexture("g_sLift", 0);
             p->SetDeformTexture("g_sNew", uTexture);
         }},
        {"SetDeformTexture(cube map)", [&](CIntManager&, CIntObj* p) { p->SetDeformTexture("g_sLift", uCube); }},
        {"EnablePreVSDeform, RunQuery",
         [](CIntManager& m, CIntObj* p)
         {
             p->EnablePreVSDeform(false);
             m.RunQuery();
             p->EnablePreVSDeform(true);
             m.RunQuery();
         }},
        {"ApplyDeformation",
         [&](CIntManager&, CIntObj* p)
         {
             p->ApplyDeformation(uView);
             // Takes the application's program out of use, so that the query run after this call
             // does not start with it bound.
             glUseProgram(0);
         }},
        {"ReleasePrograms, BuildPrograms",
         [](CIntManager&, CIntObj* p)
         {
             p->ReleasePrograms();
             p->BuildPrograms();
         }},
        {"GetMaxDeformTextures", [](CIntManager&, CIntObj*) { CIntObj::GetMaxDeformTextures(); }},
        {"CreateTargets, DeleteTargets, CreateTargets",
         [](CIntManager& m, CIntObj*)
         {
             // The first call meets targets that may already exist, the second removes them and
             // the third builds them from nothing, so both ways of creating them are covered.
             m.CreateTargets();
             m.DeleteTargets();
             m.CreateTargets();
         }},
        {"object Render, DrawDebugOverlay",
         [](CIntManager&, CIntObj* p)
         {
             p->Render();
             p->DrawDebugOverlay();
         }},
        {"SetTriangles refused, SetVertices refused",
         [&](CIntManager&, CIntObj* p)
         {
             // Index 99 is beyond the 25 vertices of the grid and beyond an object without
             // vertices, so the refusal holds in each state.
             const int iBad[3] = {0, 1, 99};
             p->SetTriangles(iBad, 1);
             p->SetVertices(g.pos.data(), nullptr, nullptr, 0);
         }},
    };
    for (const STATE& st : states)
        for (const CALL& c : calls)
        {
            // A new manager for each pair of state and call keeps the effects of one call out of
            // the next. The GL context is shared, however, which is why the error flag is checked
            // before the call as well.
            CIntManager m;
            CIntObj* pObj = nullptr;
            st.set(m, pObj);
            ASSERT_NE(pObj, nullptr);
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << st.szName << ": setting the state up";
            c.call(m, pObj);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << st.szName << ": " << c.szName;
            // A later call sees what this one left.
            m.RunQuery();
            pObj->SetDeformParameter("g_fLater", 1, 1, fValues);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << st.szName << ": after " << c.szName;
        }
    glDeleteProgram(uView);
    glDeleteTextures(1, &uTexture);
    glDeleteTextures(1, &uCube);
}

TEST_F(Reliability, RegionsAndPlanesOutOfRangeStayUsable)
{
    CIntManager m;
    Configure(m);
    const struct
    {
        // e holds the corners expected afterwards, for a window whose last pixel is 599. The rows
        // build on each other: a refused region (-4) expects the corners of the row before it. An
        // inverted axis collapses to its first corner, so (50, 60, 10, 20) becomes the single
        // pixel (50, 60).
        int x0, y0, x1, y1, iResult, e[4];
    } regions[] = {
        {-1000000000, -1000000000, 1000000000, 1000000000, 0, {0, 0, 599, 599}},
        {INT_MIN, 0, INT_MAX, INT_MIN, 0, {0, 0, 599, 0}},
        // Wholly outside (the inverted rows collapse to INT_MAX): refused,
        // the last region stays.
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, -4, {0, 0, 599, 0}},
        {599, 599, 800, 800, 0, {599, 599, 599, 599}},
        {700, 700, 800, 800, -4, {599, 599, 599, 599}},
        {50, 60, 10, 20, 0, {50, 60, 50, 60}},
    };
    for (const auto& r : regions)
    {
        ASSERT_EQ(m.SetRegion(r.x0, r.y0, r.x1, r.y1), r.iResult);
        EXPECT_EQ(m.m_iX0, r.e[0]);
        EXPECT_EQ(m.m_iY0, r.e[1]);
        EXPECT_EQ(m.m_iX1, r.e[2]);
        EXPECT_EQ(m.m_iY1, r.e[3]);
        // Runs after the refused rows too, since the region kept from before must still be usable.
        EXPECT_EQ(m.RunQuery(), 0);
    }
    // NaN, infinity, equal planes, negative ones in the wrong order, and zeros. A perspective
    // matrix divides by the difference of the planes, so equal ones would give infinities if they
    // went in unchanged.
    const float planes[][2] = {{NAN, 20.0f}, {1.0f, INFINITY}, {5.0f, 5.0f}, {-1.0f, -2.0f}, {0.0f, 0.0f}};
    for (const auto& p : planes)
    {
        // The planes are set one at a time, so the matrix also passes through mixed pairs, such as
        // the NaN near plane with the far plane of 20 from Configure.
        m.SetNearPlane(p[0]);
        m.SetFarPlane(p[1]);
        for (float f : m.m_fPickProjection)
            EXPECT_TRUE(std::isfinite(f));
        EXPECT_EQ(m.RunQuery(), 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Reliability, CallsInTheWrongOrder)
{
    const GRID g = MakeGrid(4, 0.0f);
    std::vector<float> zeros;
    {
        SCOPED_TRACE("query before outputs");
        CIntManager m;
        CIntObj* pObj = nullptr;
        ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        pObj->SetQueryCallbacks(DrawObject, nullptr);
        EXPECT_EQ(pObj->SetPreVSDeform(g_szIdentityPreVSDeform), 0) << "no bindings yet: the text waits for them";
        ASSERT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), nullptr, 25), 0);
        ASSERT_EQ(pObj->SetTriangles(g.tri.data(), 32), 0);
        // The refusals come in a fixed order: a missing pick projection (-4) is reported ahead of
        // the missing program (-7). Setting the near plane alone is enough to get past the first.
        EXPECT_EQ(m.RunQuery(), -4) << "no pick projection yet";
        m.SetNearPlane(1.0f);
        EXPECT_EQ(m.RunQuery(), -7) << "the deformation has no program before the bindings";
        ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        // The text stored earlier is built as soon as the bindings arrive, without a second
        // SetPreVSDeform.
        EXPECT_NE(pObj->m_hPreDeform, 0u);
        EXPECT_EQ(m.RunQuery(), 0);
        // Null is accepted here because there is nothing to copy; in the bad-input table, with two
        // targets, the same call gives -1.
        EXPECT_EQ(m.GetResults(nullptr), 0) << "no targets yet";
    }
    {
        SCOPED_TRACE("query before bindings: refused, never zeros");
        CIntManager m;
        ASSERT_EQ(m.SetOutputs(kKinds), 0);
        // No planes are set in this block; the region alone provides a pick projection, so the
        // query gets as far as the program check and returns -7 instead of -4.
        ASSERT_EQ(m.SetRegion(296, 296, 303, 303), 0);
        CIntObj* pObj = nullptr;
        ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        pObj->SetQueryCallbacks(DrawObject, nullptr);
        ASSERT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), nullptr, 25), 0);
        ASSERT_EQ(pObj->SetTriangles(g.tri.data(), 32), 0);
        EXPECT_EQ(m.RunQuery(), -7) << "no programs without bindings";
        const INPUTBINDING noIndex[] = {{ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
        EXPECT_EQ(m.SetInputBindings(noIndex), -1) << "no attribute on the index slot";
        EXPECT_EQ(m.m_pBindings, nullptr) << "nothing changes";
        EXPECT_EQ(m.RunQuery(), -7);
        // The index slot is filled, so the bindings are accepted and programs are built. That
        // OUT_ATTR_RGBA has no source is found when the query runs, and the answer is -8.
        const INPUTBINDING noRGBA[] = {{ATTR_COLOR0, 1}, {LIST_END, 0}};
        ASSERT_EQ(m.SetInputBindings(noRGBA), 0);
        EXPECT_EQ(m.RunQuery(), -8) << "OUT_ATTR_RGBA with nothing on slot 2";
    }
    {
        SCOPED_TRACE("query before vertices");
        CIntManager m;
        Configure(m);
        CIntObj* pObj = nullptr;
        ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        pObj->SetQueryCallbacks(DrawObject, nullptr);
        pObj->SetEncodeCallback(EncodeObject);
        EXPECT_EQ(pObj->SetPreVSDeform(g_szIdentityPreVSDeform), 0);
        // An object without geometry is no error: the query runs and yields zeros in both targets.
        // The -7 fill in Query makes sure these zeros were really written.
        for (float f : Query(m))
            EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(pObj->SetTriangles(g.tri.data(), 32), -1) << "no vertices: every index is out of range";
    }
    {
        SCOPED_TRACE("derived outputs without LoadGeometryPrograms: loaded by SetOutputs, the normals computed");
        CIntManager m;
        ASSERT_EQ(m.SetOutputs(kKinds), 0);
        // Non-zero shows that SetOutputs loaded the geometry programs itself, because OUT_NORMAL
        // needs them.
        EXPECT_NE(m.m_hVertexN, 0u);
        ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        m.SetNearPlane(1.0f);
        m.SetFarPlane(20.0f);
        ASSERT_EQ(m.SetRegion(296, 296, 303, 303), 0);
        CIntObj* pObj = nullptr;
        ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        pObj->SetEncodeCallback(EncodeObject);
        pObj->SetQueryCallbacks(DrawObject, nullptr);
        ASSERT_EQ(pObj->SetPreVSDeform(g_szIdentityPreVSDeform), 0);
        const std::vector<float> normals(3 * 25, 0.0f);
        std::vector<float> up = normals;
        // Starts at 2 and steps by 3, which sets the z of each of the 25 normals and gives (0, 0,
        // 1) throughout.
        for (size_t i = 2; i < up.size(); i += 3)
            up[i] = 1.0f;
        ASSERT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), up.data(), 25), 0);
        ASSERT_EQ(pObj->SetTriangles(g.tri.data(), 32), 0);
        // The given normals point straight up; the paraboloid's tilt away
        // from the centre, which the query sees near it (interpolated across
        // the triangles, so not of unit length).
        const std::vector<float> out = Query(m);
        // The layout tells for each component which target and channel hold it. A target spans 256
        // floats and a texel 4, so with x in target 1, channel 1, texel 0 has its x at 256 + 0 + 1
        // = 257.
        const OUTPUTLAYOUT& N = m.m_Layout[OUT_NORMAL];
        float fMostTilted = 0.0f;
        for (int p = 0; p < 64; ++p)
        {
            float n[3];
            for (int c = 0; c < 3; ++c)
                n[c] = out[static_cast<size_t>(N.iTarget[c]) * 256 + 4 * p + N.iChannel[c]];
            EXPECT_GT(n[2], 0.99f);
            // |x| + |y| would be exactly 0 for the given normals. The region is small and close to
            // the centre, where the slope is slight, so the threshold is low and z must stay above
            // 0.99 at the same time.
            fMostTilted = std::max(fMostTilted, std::fabs(n[0]) + std::fabs(n[1]));
        }
        EXPECT_GT(fMostTilted, 1e-3f) << "the given normals were reported";
    }
    {
        SCOPED_TRACE("query after another object was destroyed");
        CIntManager m;
        Configure(m);
        const GRID far = MakeGrid(4, -1.0f);
        // The near object is created, destroyed and created again while the far one exists, so it
        // ends up with a different place in the list and possibly reused GL names. The last query
        // must still equal the one taken when it was alone.
        CIntObj* pNear = AddGrid(m, g);
        const std::vector<float> alone = Query(m);
        CIntObj* pFar = AddGrid(m, far);
        ASSERT_NE(pFar, nullptr);
        ASSERT_EQ(m.DestroyObject(pNear), 0);
        pNear = AddGrid(m, g);
        ASSERT_EQ(m.DestroyObject(pFar), 0);
        EXPECT_EQ(Query(m), alone);
    }
}

TEST_F(Reliability, NonFinitePositionsDoNotSpreadOrHang)
{
    CIntManager m;
    Configure(m);
    GRID g = MakeGrid(8, 0.0f);
    // Poison a corner vertex, far from the region at the centre.
    g.pos[0] = NAN;
    g.pos[1] = INFINITY;
    CIntObj* pObj = AddGrid(m, g);
    ASSERT_NE(pObj, nullptr);
    const std::vector<float> out = Query(m);
    int iCovered = 0;
    for (size_t i = 0; i < 64; ++i)
    {
        // 4 * i is the first channel of texel i in target 0, the depth. Zero there means that
        // nothing was hit, so counting the non-zero ones shows that the healthy triangles still
        // cover all 64 texels.
        EXPECT_TRUE(std::isfinite(out[4 * i])) << "depth at texel " << i;
        iCovered += out[4 * i] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(iCovered, 64);
    for (float f : out)
        EXPECT_TRUE(std::isfinite(f));
}

// ---- GL resource hygiene ------------------------------------------------
struct LIVENAMES
{
    // Counts of names by kind, not the names themselves: GL may hand out different numbers later,
    // and what matters is that none stay alive.
    int iTextures = 0, iFramebuffers = 0, iRenderbuffers = 0, iPrograms = 0, iShaders = 0, iBuffers = 0;
    bool operator==(const LIVENAMES& o) const
    {
        return iTextures == o.iTextures && iFramebuffers == o.iFramebuffers && iRenderbuffers == o.iRenderbuffers &&
               iPrograms == o.iPrograms && iShaders == o.iShaders && iBuffers == o.iBuffers;
    }
};

LIVENAMES CountLiveNames(GLuint uMax)
{
    LIVENAMES n;
    // Name 0 is skipped because it is not an object in these namespaces. A name that was generated
    // but not yet bound does not count as a texture, buffer, framebuffer or renderbuffer, so the
    // counts cover objects that really exist.
    for (GLuint u = 1; u <= uMax; ++u)
    {
        n.iTextures += glIsTexture(u) ? 1 : 0;
        n.iFramebuffers += glIsFramebufferEXT(u) ? 1 : 0;
        n.iRenderbuffers += glIsRenderbufferEXT(u) ? 1 : 0;
        n.iPrograms += glIsProgram(u) ? 1 : 0;
        n.iShaders += glIsShader(u) ? 1 : 0;
        n.iBuffers += glIsBuffer(u) ? 1 : 0;
    }
    return n;
}

// The highest name each namespace hands out next, plus a margin.
GLuint NameRange()
{
    // Probes each namespace by making one name and deleting it at once, so the probe adds nothing
    // to the count that follows. Shaders need no probe of their own, as they share the namespace
    // of programs.
    GLuint u[4] = {};
    glGenTextures(1, &u[0]);
    glGenFramebuffersEXT(1, &u[1]);
    glGenRenderbuffersEXT(1, &u[2]);
    glGenBuffersARB(1, &u[3]);
    const GLuint uProgram = glCreateProgram();
    glDeleteTextures(1, &u[0]);
    glDeleteFramebuffersEXT(1, &u[1]);
    glDeleteRenderbuffersEXT(1, &u[2]);
    glDeleteBuffersARB(1, &u[3]);
    glDeleteProgram(uProgram);
    GLuint uMax = uProgram;
    for (GLuint v : u)
        uMax = v > uMax ? v : uMax;
    return uMax + 4096;
}

// Reads the second field of statm, the resident pages, and converts it with 4 KiB per page: 25600
// pages give 102400 KiB. If the file cannot be opened or parsed the result is 0.
long ResidentKiB()
{
    long iPages = 0, iResident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f != nullptr)
    {
        if (std::fscanf(f, "%ld %ld", &iPages, &iResident) != 2)
            iResident = 0;
        std::fclose(f);
    }
    return iResident * 4;
}

// Valid for the pre-deformation stage and different from the identity text, so that alternating
// the two forces different programs to be built.
const char* const kWave = "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                          "  Out.vPos.z += 0.1 * sin(3.0 * In.vPos.x);\n  return Out;\n}\n";

// One cycle of everything that makes or deletes GL names.
void Cycle(CIntManager& m, const GRID& g, int i)
{
    static const int kOther[] = {OUT_DEPTH, OUT_CURVATURE, OUT_TANGENTS, OUT_CUSTOM, LIST_END};
    // The settings change with coprime or nested periods (2, 3, 4, 5 and 7), so consecutive cycles
    // meet in changing combinations. The object exists before the outputs and bindings are set, so
    // those calls also have to rebuild its programs.
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
    pObj->SetEncodeCallback(EncodeObject);
    pObj->SetQueryCallbacks(DrawObject, nullptr);
    ASSERT_EQ(pObj->SetPreVSDeform((i & 1) ? kWave : g_szIdentityPreVSDeform), 0);
    ASSERT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), nullptr, static_cast<int>(g.pos.size() / 3)), 0);
    ASSERT_EQ(pObj->SetTriangles(g.tri.data(), static_cast<int>(g.tri.size() / 3)), 0);
    ASSERT_EQ(m.SetOutputs((i % 3) ? kKinds : kOther), 0);
    ASSERT_EQ(m.SetInputBindings(kBindings), 0);
    // The left edge moves between 284 and 290 and the right one between 300 and 304, so the width
    // varies from 11 to 21 pixels while the height stays at 11.
    ASSERT_EQ(m.SetRegion(290 - i % 7, 290, 300 + i % 5, 300), 0);
    ASSERT_EQ(pObj->SetPSDeform((i & 2) ? g_szIdentityPSDeform : nullptr), 0);
    ASSERT_EQ(m.RunQuery(), 0);
    // The results are not collected, so the request is still open when the object is destroyed and
    // the next cycle changes the outputs. Its resources have to be released all the same.
    ASSERT_EQ(m.RequestResults(), 0);
    if (i % 4 == 0)
    {
        ASSERT_EQ(m.LoadGeometryPrograms(), 0) << "a reload replaces the programs";
    }
    ASSERT_EQ(m.DestroyObject(pObj), 0);
}

TEST_F(Reliability, HundredsOfCyclesLeaveNoGLNameAliveAndMemoryFlat)
{
    const GRID g = MakeGrid(6, 0.0f);
    // Taken before the manager exists, so the count contains only what the fixture itself keeps
    // alive.
    const LIVENAMES baseline = CountLiveNames(NameRange());
    long iWarm = 0;
    {
        CIntManager m;
        Configure(m);
        for (int i = 0; i < 300; ++i)
        {
            Cycle(m, g, i);
            // An ASSERT inside Cycle leaves that function alone; without this check the loop would
            // go on with a half-finished cycle.
            if (HasFatalFailure())
                return;
            // After 50 cycles the caches of driver and allocator have had time to fill. Growth is
            // measured from here, over the remaining 250 cycles, so that one-time costs do not
            // count as a leak.
            if (i == 49)
                iWarm = ResidentKiB();
        }
        const long iGrowth = ResidentKiB() - iWarm;
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed memory in quarantine: resident memory
        // says nothing about leaks there (LeakSanitizer does).
        (void)iGrowth;
#else
        // 8 MiB over 250 cycles allows roughly 33 KiB per cycle, which leaves room for noise in
        // resident memory.
        EXPECT_LT(iGrowth, 8 * 1024) << "resident memory grew by " << iGrowth << " KiB over 250 cycles";
#endif
    } // the destructor releases targets, framebuffer and geometry programs
    const LIVENAMES after = CountLiveNames(NameRange());
    EXPECT_TRUE(after == baseline) << "textures " << after.iTextures << "/" << baseline.iTextures << ", framebuffers "
                                   << after.iFramebuffers << ", renderbuffers " << after.iRenderbuffers << ", programs "
                                   << after.iPrograms << "/" << baseline.iPrograms << ", shaders " << after.iShaders
                                   << ", buffers " << after.iBuffers;
}

// ---- soak ------------------------------------------------------------------
TEST_F(Reliability, SoakOfManyQueriesStaysFiniteAndErrorFree)
{
    const GRID near = MakeGrid(10, 0.0f), far = MakeGrid(10, -1.5f);
    CIntManager m;
    Configure(m);
    std::vector<CIntObj*> objects = {AddGrid(m, near), AddGrid(m, far)};
    // Space for 16 targets of 48 x 48 RGBA texels, the largest region the loop below asks for.
    std::vector<float> out(16 * 48 * 48 * 4);
    float* buffers[16];
    // A fixed count, not a time: the events below (objects replaced at every
    // 997th query, the outputs switched at every 1511th) all come round at
    // least once, however fast the machine is.
    const int kQueries = 1600;
    int iQueries = 0;
    for (int i = 0; i < kQueries; ++i, ++iQueries)
    {
        if (i % 997 == 0)
        {
            // The pointer is invalid after this call, so its place in the vector is refilled at
            // once. At i = 0 a far grid replaces the far grid; at i = 997 the quotient is 1 and a
            // near grid takes its place.
            ASSERT_EQ(m.DestroyObject(objects.back()), 0);
            objects.back() = AddGrid(m, (i / 997) % 2 ? near : far);
        }
        if (i % 1511 == 0)
        {
            static const int kMore[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_NORMAL, OUT_CUSTOM, LIST_END};
            ASSERT_EQ(m.SetOutputs((i / 1511) % 2 ? kMore : kKinds), 0);
            ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        }
        // Walks through sizes and places without random numbers, so a failure repeats. The width
        // is s, from 1 to 48, and the height 1 + (s + i) % 48. For i = 1, s = 8, x = 213 and y =
        // 229, which gives columns 213 to 220 and rows 229 to 238. The far corner stays below 397,
        // so no region is clamped.
        const int s = 1 + (i * 7) % 48, x = 200 + (i * 13) % 150, y = 200 + (i * 29) % 150;
        ASSERT_EQ(m.SetRegion(x, y, x + s - 1, y + (s + i) % 48), 0);
        const int W = m.m_iX1 - m.m_iX0 + 1, H = m.m_iY1 - m.m_iY0 + 1;
        // Recomputed for each query, because the targets are packed by the current region size and
        // their number changes when the outputs are switched.
        for (int t = 0; t < m.m_iNumTargets; ++t)
            buffers[t] = out.data() + static_cast<size_t>(t) * W * H * 4;
        ASSERT_EQ(m.RunQuery(), 0);
        ASSERT_EQ(m.GetResults(buffers), 0);
        // Checks just the floats that belong to this query; the rest of the vector still holds
        // values from larger regions.
        for (size_t k = 0; k < static_cast<size_t>(m.m_iNumTargets) * W * H * 4; ++k)
            ASSERT_TRUE(std::isfinite(out[k])) << "query " << i << " float " << k;
        // Checked within the loop so that the first query to raise an error is the one named in
        // the message.
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "query " << i;
    }
    RecordProperty("queries", iQueries);
    EXPECT_EQ(iQueries, kQueries);
}
} // namespace
