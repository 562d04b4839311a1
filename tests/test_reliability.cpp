// Reliability: a bad-input table over the public operations, calls in the
// wrong order, GL resource hygiene over many cycles, and a bounded soak.
#include "gl_test.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <GL/glu.h>

#include <chrono>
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
    // Three floats per vertex in pos and two in uv, at matching vertex positions; tri holds three
    // vertex indices per triangle.
    std::vector<float> pos, uv;
    std::vector<int> tri;
};

// Builds the vertices row by row and then two triangles per cell. MakeGrid(4, z) gives 25 vertices
// and 32 triangles, the literal counts passed to SetVertices and SetTriangles further down. k must
// be at least 1, since it is a divisor.
GRID MakeGrid(int k, float z0)
{
    GRID g;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
        {
            const float x = -1.0f + 2.0f * i / k, y = -1.0f + 2.0f * j / k;
            g.pos.insert(g.pos.end(), {x, y, z0 + 0.1f * (x * x + y * y)});
            g.uv.insert(g.uv.end(), {float(i) / k, float(j) / k});
        }
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i)
        {
            // Corners of one cell: a and b on the lower row, c and d above them. With k = 4, i =
            // 1, j = 0 they are 1, 2, 6 and 7. Both triangles run counterclockwise when seen from
            // positive z, where the camera stands.
            const int a = j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
            g.tri.insert(g.tri.end(), {a, b, d, a, d, c});
        }
    return g;
}

// Walks the index array in immediate mode, so a vertex shared by several triangles is sent once
// for each use, with the same index each time. The two integer parameters exist only to match the
// callback type.
void DrawObject(CIntObj* pObj, int, int)
{
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * pObj->m_iNumTriangles; ++i)
    {
        const int v = pObj->m_pTriangles[i];
        // A float holds integers exactly up to 2^24, so the index survives the trip through the
        // colour for any vertex count that SetVertices accepts in these tests.
        const float f = static_cast<float>(v);
        glColor4f(f, f, f, f);
        // Texture coordinates are optional; without them u and v are sent as zero while the index
        // still goes out.
        const float u = pObj->m_pTexCoords ? pObj->m_pTexCoords[2 * v] : 0.0f;
        const float w = pObj->m_pTexCoords ? pObj->m_pTexCoords[2 * v + 1] : 0.0f;
        glTexCoord4f(u, w, f, 1.0f);
        // Must come last in the loop body: glVertex emits the vertex with the colour and texture
        // coordinates that are current at that moment.
        glVertex3fv(pObj->m_pPositions + 3 * v);
    }
    glEnd();
}
// Adapts DrawObject to the encode callback's shorter signature, so encoding and querying send the
// same vertices in the same order.
void EncodeObject(CIntObj* pObj, int iUser)
{
    DrawObject(pObj, 0, iUser);
}

// Needs 1 + 4 + 3 = 8 channels, which is exactly two targets. OUT_NORMAL is included so that the
// geometry programs are required as well.
const int kKinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_NORMAL, LIST_END};
// Slot 1 carries the vertex index and slot 2 the value reported by OUT_ATTR_RGBA. Tests below
// leave out one or the other to provoke the matching refusal.
const INPUTBINDING kBindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};

// Fixture with a fixed camera and helpers that build a working manager, add a grid and read a
// query back. The tests start from that known state, disturb it and compare query results.
class Reliability : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The near and far distances here match the 1 and 20 that Configure gives the manager.
        gluPerspective(60.0, 1.0, 1.0, 20.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // From distance 5 a grid at z = 0 reaches roughly 100 pixels to each side of the centre of
        // the 600 pixel window, so the small region picked by Configure lies well inside it.
        gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    }
    // A manager with outputs, bindings, geometry programs and a picked
    // region over the window's centre.
    static void Configure(CIntManager& m)
    {
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(m.SetOutputs(kKinds), 0);
        ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        ASSERT_EQ(m.LoadGeometryPrograms(), 0);
        m.SetNearPlane(1.0f);
        m.SetFarPlane(20.0f);
        // Both corners are inclusive: 296 to 303 is 8 pixels each way, the 64 texels that later
        // loops count.
        ASSERT_EQ(m.SetRegion(296, 296, 303, 303), 0);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The result is
    // null when creation fails, which is why most callers check it.
    static CIntObj* AddGrid(CIntManager& m, const GRID& g)
    {
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
        if (pObj == nullptr)
            return nullptr;
        pObj->SetEncodeCallback(EncodeObject);
        pObj->SetQueryCallbacks(DrawObject, nullptr);
        EXPECT_EQ(pObj->SetPreVSDeform(g_szIdentityPreVSDeform), 0);
        EXPECT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), nullptr, static_cast<int>(g.pos.size() / 3)), 0);
        // Comes after SetVertices because indices are checked against the current vertex count.
        EXPECT_EQ(pObj->SetTriangles(g.tri.data(), static_cast<int>(g.tri.size() / 3)), 0);
        return pObj;
    }
    // Runs a query and returns target 0's texels (depth, rgba.rgb) and
    // target 1 (rgba.a, normal) for the region.
    static std::vector<float> Query(CIntManager& m)
    {
        // The region's bounds are inclusive, hence the + 1.
        const int W = m.m_iX1 - m.m_iX0 + 1, H = m.m_iY1 - m.m_iY0 + 1;
        // The fill value of -7 makes a texel that GetResults did not write show up, instead of
        // passing for a cleared zero.
        std::vector<float> out(static_cast<size_t>(m.m_iNumTargets) * W * H * 4, -7.0f);
        std::vector<float*> buffers;
        // Targets lie one after another in out. For the 8 by 8 region each takes 64 * 4 = 256
        // floats, so target 1 starts at 256.
        for (int t = 0; t < m.m_iNumTargets; ++t)
            buffers.push_back(out.data() + static_cast<size_t>(t) * W * H * 4);
        EXPECT_EQ(m.RunQuery(), 0);
        EXPECT_EQ(m.GetResults(buffers.data()), 0);
        return out;
    }
};

// Everything a failed call must leave alone.
std::string Snapshot(const CIntManager& m, const CIntObj* pObj)
{
    std::string s;
    // Appends raw bytes, so two snapshots are equal only if each recorded field is bitwise the
    // same; the string serves as a byte buffer, not as text.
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
    s += m.m_szPSDeformDecl ? m.m_szPSDeformDecl : "";
    s += std::to_string(m.m_Objects.size());
    // The object's part is optional. Its vertex and triangle arrays are stored by content, so a
    // call that overwrites the data but keeps the counts is noticed too.
    if (pObj != nullptr)
    {
        add(&pObj->m_iNumVertices, sizeof(int));
        add(&pObj->m_iNumTriangles, sizeof(int));
        add(pObj->m_pPositions, sizeof(float) * 3 * pObj->m_iNumVertices);
        add(pObj->m_pTriangles, sizeof(int) * 3 * pObj->m_iNumTriangles);
        add(&pObj->m_uPositionMap, sizeof(GLuint) * 12);
        add(pObj->m_hGroups, sizeof(pObj->m_hGroups));
        add(&pObj->m_hRender, sizeof(GLhandleARB));
    }
    return s;
}

// Runs each bad call between two snapshots and checks its return code, then repeats the first
// query to show that the results have not changed either.
TEST_F(Reliability, BadInputGetsItsCodeAndChangesNothing)
{
    CIntManager m;
    Configure(m);
    const GRID g = MakeGrid(4, 0.0f);
    CIntObj* pObj = AddGrid(m, g);
    ASSERT_NE(pObj, nullptr);
    const std::vector<float> before = Query(m);

    // Built with new instead of CreateObject, so the manager does not know it and must answer -3.
    // The test owns it and deletes it at the end.
    CIntObj* pStray = new CIntObj(&m, nullptr, nullptr); // never registered
    ASSERT_EQ(pStray->CreateAttributeMaps(), 0);
    const float kOne[3] = {0, 0, 0};
    const int kTri[3] = {0, 1, 2};
    // The grid has 25 vertices, numbered 0 to 24, so 25 is the first index out of range.
    const int kOutOfRange[3] = {0, 1, 25};
    const int kNegative[3] = {0, -1, 2};
    INPUTBINDING thirteen[14];
    for (int i = 0; i < 13; ++i)
        thirteen[i] = {i % 12, 1}; // the 13th repeats id 0
    thirteen[13] = {LIST_END, 0};
    INPUTBINDING twelveBadSlot[13];
    // Eleven valid pairs come before the bad slot, so a version of SetInputBindings that stored
    // entries while checking them would be caught with a half-replaced list.
    for (int i = 0; i < 12; ++i)
        twelveBadSlot[i] = {i, i == 11 ? 5 : 1};
    twelveBadSlot[12] = {LIST_END, 0};
    // A valid array whose entries are null: the entries must be checked as well as the array
    // itself.
    float* nullBuffers[3] = {nullptr, nullptr, nullptr};
    struct ROW
    {
        const char* szCall;
        // The calls are stored as lambdas and run only inside the loop, so each one gets its own
        // snapshot just before it.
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
             // Functions without a return value are wrapped to give 0; such a row proves only that
             // the null arguments are tolerated and change nothing.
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
        // Taken anew for each row, so a change is blamed on the call that made it and not on the
        // rows after it.
        const std::string snapshot = Snapshot(m, pObj);
        EXPECT_EQ(row.call(), row.iExpected) << row.szCall;
        EXPECT_EQ(Snapshot(m, pObj), snapshot) << row.szCall << " changed something";
    }
    // Exact float equality is intended: same geometry, state and region must reproduce the same
    // texels.
    EXPECT_EQ(Query(m), before) << "the query answers as before";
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
    const int kDerived[] = {OUT_DEPTH, OUT_TANGENTS, OUT_CURVATURE, OUT_TENSOR3, LIST_END};

    // A pixel deformation that does not compile, enabled without a rebuild.
    const char kBroken[] = "PSDEFORM fPSDeform( PSDEFORM In ) { return sq_undeclared; }\n";
    // Written straight into the member, because SetPSDeform would compile the text and reject it.
    // This way the broken text first meets the compiler when SetOutputs rebuilds the programs.
    pObj->m_szPSDeform = new char[sizeof kBroken];
    std::memcpy(pObj->m_szPSDeform, kBroken, sizeof kBroken);
    pObj->EnablePSDeform(true);
    EXPECT_EQ(m.SetOutputs(kDerived), -1);
    // The undeclared name in the log shows that the refusal came from compiling this text and not
    // from some other failure.
    EXPECT_NE(std::strstr(pObj->m_szBuildLog, "sq_undeclared"), nullptr);
    EXPECT_EQ(Snapshot(m, pObj), snapshot);
    // With the broken text disabled, the old programs and outputs must answer as they did before.
    pObj->EnablePSDeform(false);
    EXPECT_EQ(Query(m), before);

    // Geometry programs gone, and a broken one in the working directory.
    EXPECT_EQ(m.DeleteGeometryPrograms(), 0);
    // OUT_NORMAL is still selected from Configure, so the query refuses with -5 instead of
    // returning normals it cannot compute.
    EXPECT_EQ(m.RunQuery(), -5) << "the normal needs the geometry programs";
    // A writable array is required, since mkdtemp replaces the X characters in place.
    char szDir[] = "/tmp/sqrelXXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(szDir);
    std::FILE* pFile = std::fopen("vertexn.glsl", "w");
    ASSERT_NE(pFile, nullptr);
    std::fputs("void main() { gl_FragColor = vUndeclared; }\n", pFile);
    std::fclose(pFile);
    // The result is kept and checked only after the working directory is restored and the
    // temporary one removed.
    const int iResult = m.SetOutputs(kDerived);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(szDir);
    // Differs from the -1 above: -3 reports geometry programs that failed to load, -1 an object
    // whose programs did not build.
    EXPECT_EQ(iResult, -3);
    EXPECT_NE(m.m_szGeometryLog, nullptr);
    EXPECT_EQ(Snapshot(m, pObj), snapshot);

    // In a folder with the programs, the choice loads them and queries run.
    ASSERT_EQ(m.SetOutputs(kKinds), 0);
    EXPECT_EQ(Query(m), before);
}

// Feeds four unusable texts to all three deformation setters, then checks that the earlier texts
// still apply and that good ones are accepted again.
TEST_F(Reliability, BadTextsFailCleanlyAndTheObjectRecovers)
{
    CIntManager m;
    Configure(m);
    const GRID g = MakeGrid(4, 0.0f);
    CIntObj* pObj = AddGrid(m, g);
    const std::vector<float> before = Query(m);
    // 2 << 20 is 2,097,152 characters, a text of 2 MiB with no valid GLSL in it.
    const std::string huge(2 << 20, 'x');
    // The last text is nearly right: it lacks only the semicolon after the return value.
    const char* const texts[] = {"", "garbage", huge.c_str(), "VSDEFORM fPreVSDeform( VSDEFORM In ) { return In }"};
    for (const char* sz : texts)
    {
        EXPECT_EQ(pObj->SetPreVSDeform(sz), -1);
        EXPECT_NE(pObj->m_szBuildLog, nullptr);
        EXPECT_EQ(pObj->SetPSDeform(sz), -1);
        EXPECT_EQ(pObj->SetPostVSDeform(sz), -1);
        EXPECT_EQ(m.RunQuery(), 0) << "a query with failed programs still runs";
    }
    // A failed text leaves the previous one in force.
    EXPECT_EQ(Query(m), before);
    pObj->SetPreVSDeform(g_szIdentityPreVSDeform);
    pObj->SetPSDeform(g_szIdentityPSDeform);
    ASSERT_EQ(pObj->SetPostVSDeform(g_szIdentityPostVSDeform), 0);
    // A successful build clears the log, so a non-null log means that the latest build failed.
    EXPECT_EQ(pObj->m_szBuildLog, nullptr);
    EXPECT_EQ(Query(m), before);
}

// Pushes extreme corners and clipping planes through the setters and runs a query after each step,
// refused steps included.
TEST_F(Reliability, RegionsAndPlanesOutOfRangeStayUsable)
{
    CIntManager m;
    Configure(m);
    const struct
    {
        // e holds the region expected after the call. For a refused row it repeats the previous
        // region, so the rows depend on their order.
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
    // An inverted axis collapses to its first corner before clipping: {50, 60, 10, 20} becomes the
    // single pixel 50, 60. The second row keeps its full width, but its rows shrink to 0.
    for (const auto& r : regions)
    {
        ASSERT_EQ(m.SetRegion(r.x0, r.y0, r.x1, r.y1), r.iResult);
        EXPECT_EQ(m.m_iX0, r.e[0]);
        EXPECT_EQ(m.m_iY0, r.e[1]);
        EXPECT_EQ(m.m_iX1, r.e[2]);
        EXPECT_EQ(m.m_iY1, r.e[3]);
        EXPECT_EQ(m.RunQuery(), 0);
    }
    // NaN, infinity, equal planes, negative planes and zeros are all values that would put a
    // division by zero or a non-finite term into a plain perspective matrix.
    const float planes[][2] = {{NAN, 20.0f}, {1.0f, INFINITY}, {5.0f, 5.0f}, {-1.0f, -2.0f}, {0.0f, 0.0f}};
    for (const auto& p : planes)
    {
        m.SetNearPlane(p[0]);
        m.SetFarPlane(p[1]);
        // Every entry of the pick matrix must stay finite, as one NaN there would spoil the
        // position of each vertex multiplied by it.
        for (float f : m.m_fPickProjection)
            EXPECT_TRUE(std::isfinite(f));
        EXPECT_EQ(m.RunQuery(), 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each block has its own manager and skips or reorders one setup step. The expected codes show
// which missing piece RunQuery reports.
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
        // The bindings are missing here as well, so -4 also shows that the pick projection is
        // checked before the programs.
        EXPECT_EQ(m.RunQuery(), -4) << "no pick projection yet";
        // Setting the near plane alone is enough to create a pick projection; the next query gets
        // past -4 and stops at -7.
        m.SetNearPlane(1.0f);
        EXPECT_EQ(m.RunQuery(), -7) << "the deformation has no program before the bindings";
        ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        // SetInputBindings builds the text that was waiting, so the program exists without a
        // second SetPreVSDeform call.
        EXPECT_NE(pObj->m_hPreDeform, 0u);
        EXPECT_EQ(m.RunQuery(), 0);
        // With no targets there is nothing to write, so null is accepted here, whereas it returns
        // -1 once outputs exist.
        EXPECT_EQ(m.GetResults(nullptr), 0) << "no targets yet";
    }
    {
        SCOPED_TRACE("query before bindings: refused, never zeros");
        CIntManager m;
        ASSERT_EQ(m.SetOutputs(kKinds), 0);
        // SetRegion also provides the pick projection: no plane is set in this block, yet the
        // query below reports -7 and not -4.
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
        // The index slot is filled, so the list itself is accepted. The gap on slot 2 matters only
        // because OUT_ATTR_RGBA is selected, and it is reported when the query runs.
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
        // An object without geometry yields cleared texels. The -7 fill in Query ensures that
        // these zeros were really written.
        for (float f : Query(m))
            EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(pObj->SetTriangles(g.tri.data(), 32), -1) << "no vertices: every index is out of range";
    }
    {
        SCOPED_TRACE("derived outputs without LoadGeometryPrograms: loaded by SetOutputs, the normals computed");
        CIntManager m;
        ASSERT_EQ(m.SetOutputs(kKinds), 0);
        // A non-zero handle proves that SetOutputs loaded the programs itself, because OUT_NORMAL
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
        // Sets every third float, the z component, so all the supplied normals are (0, 0, 1).
        for (size_t i = 2; i < up.size(); i += 3)
            up[i] = 1.0f;
        ASSERT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), up.data(), 25), 0);
        ASSERT_EQ(pObj->SetTriangles(g.tri.data(), 32), 0);
        // The given normals point straight up; the paraboloid's tilt away
        // from the centre, which the query sees near it (interpolated across
        // the triangles, so not of unit length).
        const std::vector<float> out = Query(m);
        const OUTPUTLAYOUT& N = m.m_Layout[OUT_NORMAL];
        float fMostTilted = 0.0f;
        for (int p = 0; p < 64; ++p)
        {
            float n[3];
            // 256 floats per target and 4 per texel. With kKinds the normal sits in target 1,
            // channels 1 to 3, so texel p is read from 256 + 4 * p + 1 onwards.
            for (int c = 0; c < 3; ++c)
                n[c] = out[static_cast<size_t>(N.iTarget[c]) * 256 + 4 * p + N.iChannel[c]];
            EXPECT_GT(n[2], 0.99f);
            fMostTilted = std::max(fMostTilted, std::fabs(n[0]) + std::fabs(n[1]));
        }
        // The supplied normals would give exactly 0 here; a visible tilt shows that the normals
        // were computed from the surface.
        EXPECT_GT(fMostTilted, 1e-3f) << "the given normals were reported";
    }
    {
        // The near grid is removed and added again while the far one exists, so it is now
        // registered second. Once the far grid is gone, the result must equal that of the near
        // grid alone.
        SCOPED_TRACE("query after another object was destroyed");
        CIntManager m;
        Configure(m);
        const GRID far = MakeGrid(4, -1.0f);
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

// One vertex with NaN and infinite coordinates must not affect texels that its triangles do not
// cover.
TEST_F(Reliability, NonFinitePositionsDoNotSpreadOrHang)
{
    CIntManager m;
    Configure(m);
    // With 8 cells per side the centre vertex is four cells from the corner, so normals averaged
    // around the damaged triangles stay away from the picked region.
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
        EXPECT_TRUE(std::isfinite(out[4 * i])) << "depth at texel " << i;
        // Channel 0 of target 0 is depth, which is 0 where nothing was drawn. All 64 texels must
        // be non-zero, so the intact triangles still cover the region.
        iCovered += out[4 * i] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(iCovered, 64);
    for (float f : out)
        EXPECT_TRUE(std::isfinite(f));
}

// ---- GL resource hygiene ------------------------------------------------
struct LIVENAMES
{
    // Live names per GL object type. Two counts, one before and one after the work, are compared
    // field by field.
    int iTextures = 0, iFramebuffers = 0, iRenderbuffers = 0, iPrograms = 0, iShaders = 0, iBuffers = 0;
    bool operator==(const LIVENAMES& o) const
    {
        return iTextures == o.iTextures && iFramebuffers == o.iFramebuffers && iRenderbuffers == o.iRenderbuffers &&
               iPrograms == o.iPrograms && iShaders == o.iShaders && iBuffers == o.iBuffers;
    }
};

// Asks GL about each name from 1 to uMax; 0 is reserved and is not an object name. A texture,
// framebuffer, renderbuffer or buffer name that was generated but not yet bound does not count as
// an object.
LIVENAMES CountLiveNames(GLuint uMax)
{
    LIVENAMES n;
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
    // One name of each kind is generated, noted and deleted at once, so the probe leaves nothing
    // behind to disturb the count.
    GLuint u[4] = {};
    glGenTextures(1, &u[0]);
    glGenFramebuffersEXT(1, &u[1]);
    glGenRenderbuffersEXT(1, &u[2]);
    glGenBuffersARB(1, &u[3]);
    // Programs and shaders share one namespace, so this single name gives the range for both.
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

// Reads the resident page count, the second number in statm, and converts it assuming 4 KiB pages:
// 25,600 pages give 102,400 KiB. Returns 0 if the data cannot be read.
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

// A second valid deformation. Alternating it with the identity text makes successive cycles
// compile different sources.
const char* const kWave = "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                          "  Out.vPos.z += 0.1 * sin(3.0 * In.vPos.x);\n  return Out;\n}\n";

// One cycle of everything that makes or deletes GL names.
void Cycle(CIntManager& m, const GRID& g, int i)
{
    // Contains tangents, curvature and a custom target, so switching between this list and kKinds
    // changes the number of targets and groups.
    static const int kOther[] = {OUT_DEPTH, OUT_CURVATURE, OUT_TANGENTS, OUT_CUSTOM, LIST_END};
    CIntObj* pObj = nullptr;
    ASSERT_EQ(m.CreateObject(&pObj, nullptr, nullptr), 0);
    pObj->SetEncodeCallback(EncodeObject);
    pObj->SetQueryCallbacks(DrawObject, nullptr);
    // Odd cycles use the wave and even ones the identity text. The object is created before the
    // outputs and bindings are set, so both of those calls act on a live object.
    ASSERT_EQ(pObj->SetPreVSDeform((i & 1) ? kWave : g_szIdentityPreVSDeform), 0);
    ASSERT_EQ(pObj->SetVertices(g.pos.data(), g.uv.data(), nullptr, static_cast<int>(g.pos.size() / 3)), 0);
    ASSERT_EQ(pObj->SetTriangles(g.tri.data(), static_cast<int>(g.tri.size() / 3)), 0);
    ASSERT_EQ(m.SetOutputs((i % 3) ? kKinds : kOther), 0);
    ASSERT_EQ(m.SetInputBindings(kBindings), 0);
    // The width changes between 11 and 21 pixels from cycle to cycle while the height stays at 11,
    // so the region size is not constant.
    ASSERT_EQ(m.SetRegion(290 - i % 7, 290, 300 + i % 5, 300), 0);
    // Two cycles in four install a pixel deformation; the other two pass null, which must be
    // accepted as having none.
    ASSERT_EQ(pObj->SetPSDeform((i & 2) ? g_szIdentityPSDeform : nullptr), 0);
    ASSERT_EQ(m.RunQuery(), 0);
    // The results are requested but not collected, so the object is destroyed and the next cycle
    // changes the outputs with that request outstanding.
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
    // Counted before the manager exists, so whatever the fixture created belongs to the baseline.
    const LIVENAMES baseline = CountLiveNames(NameRange());
    long iWarm = 0;
    {
        CIntManager m;
        Configure(m);
        for (int i = 0; i < 300; ++i)
        {
            Cycle(m, g, i);
            // A failed ASSERT inside Cycle returns only from Cycle; without this check the loop
            // would go on with a broken manager.
            if (HasFatalFailure())
                return;
            // Memory is first measured after 50 cycles, so caches and pools that fill during the
            // warm-up are not counted as growth.
            if (i == 49)
                iWarm = ResidentKiB();
        }
        const long iGrowth = ResidentKiB() - iWarm;
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed memory in quarantine: resident memory
        // says nothing about leaks there (LeakSanitizer does).
        (void)iGrowth;
#else
        EXPECT_LT(iGrowth, 8 * 1024) << "resident memory grew by " << iGrowth << " KiB over 250 cycles";
#endif
    } // the destructor releases targets, framebuffer and geometry programs
    // The range is computed again, because names in use may have risen during the cycles.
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
    // Room for 16 targets of 48 by 48 texels with 4 floats each, 147,456 floats in all; 48 is the
    // largest width or height that the loop produces.
    std::vector<float> out(16 * 48 * 48 * 4);
    float* buffers[16];
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int iQueries = 0;
    for (int i = 0; i < 30000 && std::chrono::steady_clock::now() < tEnd; ++i, ++iQueries)
    {
        // Also true at i = 0, so the second object is replaced at once by another far grid; at i =
        // 997 it becomes a near one.
        if (i % 997 == 0)
        {
            ASSERT_EQ(m.DestroyObject(objects.back()), 0);
            objects.back() = AddGrid(m, (i / 997) % 2 ? near : far);
        }
        if (i % 1511 == 0)
        {
            static const int kMore[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_NORMAL, OUT_CUSTOM, LIST_END};
            // The longer list adds OUT_CUSTOM and with it one more target, so buffers is filled
            // again from m_iNumTargets on each pass.
            ASSERT_EQ(m.SetOutputs((i / 1511) % 2 ? kMore : kKinds), 0);
            ASSERT_EQ(m.SetInputBindings(kBindings), 0);
        }
        // s runs from 1 to 48 and x and y from 200 to 349, so the region ends at 396 at most and
        // is not clipped. For i = 1, s is 8 and the region covers 213 to 220 by 229 to 238, which
        // is 8 by 10 pixels.
        const int s = 1 + (i * 7) % 48, x = 200 + (i * 13) % 150, y = 200 + (i * 29) % 150;
        ASSERT_EQ(m.SetRegion(x, y, x + s - 1, y + (s + i) % 48), 0);
        const int W = m.m_iX1 - m.m_iX0 + 1, H = m.m_iY1 - m.m_iY0 + 1;
        // Targets are packed by the current region size, so the check below can walk one unbroken
        // range from the start of out.
        for (int t = 0; t < m.m_iNumTargets; ++t)
            buffers[t] = out.data() + static_cast<size_t>(t) * W * H * 4;
        ASSERT_EQ(m.RunQuery(), 0);
        ASSERT_EQ(m.GetResults(buffers), 0);
        for (size_t k = 0; k < static_cast<size_t>(m.m_iNumTargets) * W * H * 4; ++k)
            ASSERT_TRUE(std::isfinite(out[k])) << "query " << i << " float " << k;
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "query " << i;
    }
    RecordProperty("queries", iQueries);
    // Guards against a run so slow that the time limit ends it early; more than 1000 queries also
    // means that the replacement at i = 997 took place.
    EXPECT_GT(iQueries, 1000);
}
} // namespace
