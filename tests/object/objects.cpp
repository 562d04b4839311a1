// Interaction objects: fields of a new object, the mesh setters and their
// argument checks, the attribute maps and the object registry.
#include "gl_test.h"
#include "map_readback.h"
#include "maps/ObjectMaps.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

namespace
{
using sqtest::ReadMap;

// Exercises interaction objects on live GL textures: a test drives an object through its setters,
// then compares its public fields and the texels read back from its maps. The fixture makes one
// CIntManager per test, and Make creates objects through it, so they are listed in that manager's
// registry. The tests follow an object's life: initial fields, map sizing, vertex and triangle
// uploads, rejected arguments, the maps chosen by the outputs, and finally the registry. Vertices
// must be set before triangles, because indices are checked against the vertex count, and outputs
// are chosen before the object is made.
class Objects : public GLTest
{
protected:
    // The base set-up comes first and TearDown runs in the reverse order, so the manager lives
    // strictly inside the base fixture's lifetime. If the readiness assertion fails, googletest
    // skips the test body but still calls TearDown, which deletes the manager.
    void SetUp() override
    {
        GLTest::SetUp();
        m_pManager = new CIntManager;
        ASSERT_TRUE(m_pManager->m_bReady);
    }
    void TearDown() override
    {
        delete m_pManager;
        GLTest::TearDown();
    }
    // The ASSERT_ macros return without a value, so a helper that returns a pointer has to use
    // EXPECT_. After a failed creation the test therefore carries on with whatever pObj holds,
    // which starts as null.
    CIntObj* Make(const char* szSave = nullptr, const char* szLoad = nullptr)
    {
        CIntObj* pObj = nullptr;
        EXPECT_EQ(m_pManager->CreateObject(&pObj, szSave, szLoad), 0);
        return pObj;
    }
    CIntManager* m_pManager = nullptr;
};

// The demo's triangle.
const float kPositions[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
const int kTriangle[] = {0, 1, 2};

TEST_F(Objects, ANewObjectHasItsInitialFieldsAndOwnCopiesOfThePaths)
{
    // A writable array rather than a literal, because the test later overwrites its first
    // character to prove that the object holds its own copy.
    char szSave[] = "save.topo";
    CIntObj* pObj = Make(szSave, "");
    ASSERT_NE(pObj, nullptr);
    EXPECT_EQ(pObj->m_pManager, m_pManager);
    EXPECT_TRUE(pObj->m_bQueryEnabled);
    EXPECT_FALSE(pObj->m_bPreVSDeform || pObj->m_bPostVSDeform || pObj->m_bPSDeform || pObj->m_bSecondAttribute);
    EXPECT_EQ(pObj->m_iNumVertices, 0);
    // Side 1 is the state before a setter has sized the maps; the size rule itself gives at least
    // 2, even for a count of 0 (see MapSizeRule).
    EXPECT_EQ(pObj->m_iVtMapSize, 1);
    EXPECT_EQ(pObj->m_iFaceMapSize, 1);
    EXPECT_EQ(pObj->m_iAdjFaceMapSize, 0);
    EXPECT_EQ(pObj->m_iAdjVtMapSize, 0);
    EXPECT_EQ(pObj->m_iUserWord, 0);
    EXPECT_EQ(pObj->m_pfnEncode, nullptr);
    EXPECT_EQ(pObj->m_pfnQuery, nullptr);
    EXPECT_EQ(pObj->m_uFaceIndexMap, 0u);
    EXPECT_EQ(pObj->m_hRender, 0u);
    ASSERT_NE(pObj->m_szTopologySavePath, nullptr);
    EXPECT_NE(pObj->m_szTopologySavePath, szSave);
    szSave[0] = 'X';
    EXPECT_STREQ(pObj->m_szTopologySavePath, "save.topo");
    ASSERT_NE(pObj->m_szTopologyLoadPath, nullptr);
    EXPECT_STREQ(pObj->m_szTopologyLoadPath, "");
    // The identity matrix: in a 4 x 4 array the diagonal sits at indices 0, 5, 10 and 15, the
    // multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pObj->m_fTransform[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // Made at size 1 right away.
    EXPECT_TRUE(glIsFramebufferEXT(pObj->m_uFramebuffer));
    for (GLuint u : {pObj->m_uPositionMap, pObj->m_uTexCoordMap, pObj->m_uNormalMap})
        EXPECT_EQ(ReadMap(u, GL_RGB).iWidth, 1);
    // Null paths must stay null rather than turn into allocated copies.
    CIntObj* pNone = Make();
    EXPECT_EQ(pNone->m_szTopologySavePath, nullptr);
    EXPECT_EQ(pNone->m_szTopologyLoadPath, nullptr);
}

TEST_F(Objects, MapSizeRule)
{
    // The side is the smallest power of two, at least 2, whose square holds the count. The cases
    // sit on both sides of the steps: 16 fits 4 x 4 but 17 needs 8, and 2^24 is exactly 4096 x
    // 4096 while one more needs 8192. INT_MAX exceeds 32768^2 = 2^30, so it needs 65536, whose
    // square no longer fits a 32-bit int. Negative counts get the minimum.
    const struct
    {
        long long iCount;
        int iSide;
    } kCases[] = {{0, 2},           {1, 2},  {4, 2},   {5, 4},          {16, 4},
                  {17, 8},          {64, 8}, {65, 16}, {1 << 24, 4096}, {(1 << 24) + 1, 8192},
                  {INT_MAX, 65536}, {-5, 2}};
    for (const auto& C : kCases)
        EXPECT_EQ(sqmaps::MapSide(C.iCount), C.iSide) << C.iCount;
}

TEST_F(Objects, SettersStoreTheirArguments)
{
    CIntObj* pObj = Make();
    // These lambdas capture nothing, so they convert to plain function pointers; the checks below
    // convert them again to get the pointers to compare with.
    auto pfnEncode = [](CIntObj*, int) {};
    auto pfnQuery = [](CIntObj*, int, int) {};
    auto pfnCustom = [](CIntObj*, int) {};
    pObj->SetEncodeCallback(pfnEncode);
    pObj->SetQueryCallbacks(pfnQuery, pfnCustom);
    EXPECT_EQ(pObj->m_pfnEncode, static_cast<PFNENCODECALLBACK>(pfnEncode));
    EXPECT_EQ(pObj->m_pfnQuery, static_cast<PFNQUERYCALLBACK>(pfnQuery));
    EXPECT_EQ(pObj->m_pfnCustom, static_cast<PFNCUSTOMCALLBACK>(pfnCustom));
    pObj->EnableQuery(false);
    pObj->EnablePreVSDeform(true);
    pObj->EnablePSDeform(true);
    pObj->EnablePostVSDeform(true);
    EXPECT_FALSE(pObj->m_bQueryEnabled);
    EXPECT_TRUE(pObj->m_bPreVSDeform && pObj->m_bPSDeform && pObj->m_bPostVSDeform);
    float m[16];
    // The squares 0 to 225 are sixteen different values, so a transposed or shifted copy would
    // fail the byte comparison.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i * i);
    pObj->SetTransform(m);
    EXPECT_EQ(std::memcmp(pObj->m_fTransform, m, sizeof(m)), 0);
    // A null matrix is ignored: the transform set just before must survive.
    pObj->SetTransform(nullptr);
    EXPECT_EQ(std::memcmp(pObj->m_fTransform, m, sizeof(m)), 0);
}

TEST_F(Objects, VertexMapSizeFollowsTheCount)
{
    CIntObj* pObj = Make();
    // Sized for the largest count, 17, so the smaller counts read a prefix of it. The same object
    // is resized in every round, which also covers replacing existing maps.
    std::vector<float> pos(3 * 17, 0.5f);
    for (const auto& C : {std::pair<int, int>{3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}})
    {
        ASSERT_EQ(pObj->SetVertices(pos.data(), nullptr, nullptr, C.first), 0);
        EXPECT_EQ(pObj->m_iNumVertices, C.first);
        EXPECT_EQ(pObj->m_iVtMapSize, C.second);
        EXPECT_EQ(ReadMap(pObj->m_uPositionMap, GL_RGB).iWidth, C.second);
    }
}

TEST_F(Objects, PerVertexMapsHoldTheDataThenZero)
{
    CIntObj* pObj = Make();
    const int n = 5; // S = 4: eleven padding texels
    std::vector<float> pos(3 * n), tex(2 * n), nrm(3 * n);
    // All values are nonzero, so data cannot pass for padding, and positions are positive while
    // normals are negative, so swapped maps would show. They are multiples of 1/4 (1/8 for the
    // texture coordinates), exact in a float, which allows comparison with ==.
    for (int i = 0; i < 3 * n; ++i)
        pos[i] = 1.5f + i, nrm[i] = -0.25f * (i + 1);
    for (int i = 0; i < 2 * n; ++i)
        tex[i] = 0.125f * (i + 1);
    ASSERT_EQ(pObj->SetVertices(pos.data(), tex.data(), nrm.data(), n), 0);
    EXPECT_EQ(ReadMap(pObj->m_uPositionMap, GL_RGB).texels, sqtest::Padded(pos.data(), n, 3, 3, 4));
    EXPECT_EQ(ReadMap(pObj->m_uNormalMap, GL_RGB).texels, sqtest::Padded(nrm.data(), n, 3, 3, 4));
    // Texture coordinates: s in r, t in g, 0 in b.
    const sqtest::MAPINFO T = ReadMap(pObj->m_uTexCoordMap, GL_RGB);
    EXPECT_EQ(T.iInternalFormat, GL_RGB32F_ARB);
    EXPECT_EQ(T.texels, sqtest::Padded(tex.data(), n, 2, 3, 4));

    // Again without normals: they are dropped, not kept.
    ASSERT_EQ(pObj->SetVertices(pos.data(), nullptr, nullptr, n), 0);
    // Dropping the normals clears the pointer, but the normal map itself remains, at the vertex
    // map's side of 4.
    EXPECT_EQ(pObj->m_pNormals, nullptr);
    EXPECT_EQ(pObj->m_pTexCoords, nullptr);
    EXPECT_EQ(ReadMap(pObj->m_uNormalMap, GL_RGB).iWidth, 4);
}

TEST_F(Objects, UploadsIgnoreAndKeepTheCallersPixelAndBindingState)
{
    CIntObj* pObj = Make();
    GLuint uTexture = 0, uFramebuffer = 0, uBuffer = 0;
    glGenTextures(1, &uTexture);
    glBindTexture(GL_TEXTURE_2D, uTexture);
    glGenFramebuffersEXT(1, &uFramebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
    glGenBuffers(1, &uBuffer);
    // With an unpack buffer bound, GL takes the data pointer of a texture upload as an offset into
    // that buffer, so the setters have to unbind it to read client memory and bind it again
    // afterwards.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, uBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 4096, nullptr, GL_STATIC_DRAW);
    const GLenum kStore[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                             GL_UNPACK_SWAP_BYTES};
    // Each value would spoil an upload that respected it. Six vertices need side 4, so an RGB
    // float row is 48 bytes, but a row length of 7 with alignment 8 would step 84 bytes rounded up
    // to 88. The skips shift the start, and swapping bytes garbles the floats.
    const GLint kValues[] = {8, 7, 1, 2, GL_TRUE};
    for (int i = 0; i < 5; ++i)
        glPixelStorei(kStore[i], kValues[i]);

    const int n = 6;
    std::vector<float> pos(3 * n);
    for (int i = 0; i < 3 * n; ++i)
        pos[i] = 0.75f * i - 3.0f;
    ASSERT_EQ(pObj->SetVertices(pos.data(), nullptr, nullptr, n), 0);
    ASSERT_EQ(pObj->SetTriangles(kTriangle, 1), 0);

    // The setters must have put back the pixel store values and the three bindings, not merely
    // reset them to defaults.
    GLint iValue = 0;
    for (int i = 0; i < 5; ++i)
    {
        glGetIntegerv(kStore[i], &iValue);
        EXPECT_EQ(iValue, kValues[i]) << i;
    }
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &iValue);
    EXPECT_EQ(static_cast<GLuint>(iValue), uBuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &iValue);
    EXPECT_EQ(static_cast<GLuint>(iValue), uTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &iValue);
    EXPECT_EQ(static_cast<GLuint>(iValue), uFramebuffer);

    // Back to GL's defaults, alignment 4 and 0 for the rest, before the contents are checked.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (int i = 0; i < 5; ++i)
        glPixelStorei(kStore[i], i == 0 ? 4 : 0);
    EXPECT_EQ(ReadMap(pObj->m_uPositionMap, GL_RGB).texels, sqtest::Padded(pos.data(), n, 3, 3, 4));
    // One triangle gives a face map of side 2: four texels of three floats, the first holding the
    // indices 0, 1, 2 and the rest zero.
    const float kFaceIndex[] = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadMap(pObj->m_uFaceIndexMap, GL_RGB).texels, std::vector<float>(kFaceIndex, kFaceIndex + 12));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &uFramebuffer);
    glDeleteTextures(1, &uTexture);
    glDeleteBuffers(1, &uBuffer);
}

TEST_F(Objects, BadVertexArgumentsChangeNothing)
{
    CIntObj* pObj = Make();
    // A valid upload first, so that the rejected calls have a state they could damage.
    ASSERT_EQ(pObj->SetVertices(kPositions, nullptr, nullptr, 3), 0);
    const float* pKept = pObj->m_pPositions;
    const GLuint uMap = pObj->m_uPositionMap;
    std::vector<float> pos(3 * 4, 1.0f);
    // The buffer holds only four vertices, so the oversized counts must be refused before any data
    // is read. The limit lies at 2^24, up to which a float represents every integer exactly; the
    // first count above it already fails.
    const struct
    {
        const float* pPositions;
        int n;
    } kCases[] = {
        {nullptr, 3},         {pos.data(), 0}, {pos.data(), -1}, {pos.data(), INT_MIN}, {pos.data(), (1 << 24) + 1},
        {pos.data(), INT_MAX}};
    for (const auto& C : kCases)
    {
        EXPECT_EQ(pObj->SetVertices(C.pPositions, pos.data(), pos.data(), C.n), -1) << C.n;
        EXPECT_EQ(pObj->m_pPositions, pKept);
        EXPECT_EQ(pObj->m_pTexCoords, nullptr);
        EXPECT_EQ(pObj->m_iNumVertices, 3);
        EXPECT_EQ(pObj->m_iVtMapSize, 2);
        EXPECT_EQ(pObj->m_uPositionMap, uMap);
    }
}

TEST_F(Objects, BadTriangleArgumentsChangeNothing)
{
    CIntObj* pObj = Make();
    EXPECT_EQ(pObj->SetTriangles(kTriangle, 1), -1); // no vertices yet
    ASSERT_EQ(pObj->SetVertices(kPositions, nullptr, nullptr, 3), 0);
    ASSERT_EQ(pObj->SetTriangles(kTriangle, 1), 0);
    const int* pKept = pObj->m_pTriangles;
    const GLuint uMap = pObj->m_uAdjVtMap;
    // With three vertices, index 3 is one past the end. Both bad indices sit in the second
    // triangle, so a check of the first triangle alone would miss them.
    const int kOutside[] = {0, 1, 2, 2, 1, 3};
    const int kNegative[] = {0, 1, 2, 0, -1, 2};
    // kTriangle has just three entries, so the two huge counts must be refused before the indices
    // are scanned.
    const struct
    {
        const int* pIndices;
        int t;
    } kCases[] = {{nullptr, 1},        {kTriangle, 0}, {kTriangle, -2},
                  {kOutside, 2},       {kNegative, 2}, {kTriangle, (1 << 24) + 1},
                  {kTriangle, INT_MAX}};
    for (const auto& C : kCases)
    {
        EXPECT_EQ(pObj->SetTriangles(C.pIndices, C.t), -1) << C.t;
        EXPECT_EQ(pObj->m_pTriangles, pKept);
        EXPECT_EQ(pObj->m_iNumTriangles, 1);
        EXPECT_EQ(pObj->m_iFaceMapSize, 2);
        EXPECT_EQ(pObj->m_uAdjVtMap, uMap);
        EXPECT_EQ(pObj->m_iAdjVtMapSize, 4);
    }
}

// Which maps exist for which outputs.
struct OUTPUTCASE
{
    const char* szName;
    std::vector<int> kinds;
    // Number of leading entries of m_uFaceGeomMaps that must hold a map; the remaining entries of
    // the four must be 0.
    int iFaceGeomMaps;
    // bSecondOrder stands for three maps that come and go together: the 2-tensor map and both
    // curvature maps. The other two flags stand for one map each.
    bool bTangent, bSecondOrder, bTensor3;
};

const OUTPUTCASE kOutputCases[] = {
    {"rgba only", {OUT_ATTR_RGBA}, 0, false, false, false},
    {"normal", {OUT_NORMAL}, 1, false, false, false},
    {"curvature", {OUT_CURVATURE}, 1, false, true, false},
    {"tensor2", {OUT_TENSOR2}, 1, false, true, false},
    {"tangents and tensor3", {OUT_TANGENTS, OUT_TENSOR3}, 3, true, true, true},
};

TEST_F(Objects, TheOutputsDecideWhichMapsExist)
{
    for (const OUTPUTCASE& C : kOutputCases)
    {
        SCOPED_TRACE(C.szName);
        // The table is constant, so the list is copied before the LIST_END terminator that
        // SetOutputs gets is appended.
        std::vector<int> kinds = C.kinds;
        kinds.push_back(LIST_END);
        // Outputs first: the object is then made for them (no program build).
        ASSERT_EQ(m_pManager->SetOutputs(kinds.data()), 0);
        CIntObj* pObj = Make();
        std::vector<float> pos(3 * 20, 2.0f);
        // Five triangles that all use vertex 0: degenerate, but within range, which is enough
        // because this test looks at the maps' existence, size and format and not at their
        // contents.
        std::vector<int> tris(3 * 5, 0);
        ASSERT_EQ(pObj->SetVertices(pos.data(), nullptr, nullptr, 20), 0); // S = 8
        ASSERT_EQ(pObj->SetTriangles(tris.data(), 5), 0);                  // F = 4
        std::set<GLuint> names;
        // Checks one map field. An absent map must have name 0; a present one must be a square
        // texture of the given side and format whose name was not seen before. The names collected
        // here are used again after the release.
        auto expectMap = [&](GLuint u, bool bExists, int iSide, GLint iFormat)
        {
            if (!bExists)
            {
                EXPECT_EQ(u, 0u);
                return;
            }
            EXPECT_TRUE(glIsTexture(u));
            const sqtest::MAPINFO M = ReadMap(u, GL_RGBA);
            EXPECT_EQ(M.iWidth, iSide);
            EXPECT_EQ(M.iHeight, iSide);
            EXPECT_EQ(M.iInternalFormat, iFormat);
            EXPECT_TRUE(names.insert(u).second) << "name " << u << " used twice";
        };
        for (int i = 0; i < 4; ++i)
            expectMap(pObj->m_uFaceGeomMaps[i], i < C.iFaceGeomMaps, 4, GL_RGBA32F_ARB);
        // The position map has four channels although a vertex supplies three floats; the other
        // tests read it back as GL_RGB and so do not compare the fourth.
        expectMap(pObj->m_uPositionMap, true, 8, GL_RGBA32F_ARB);
        expectMap(pObj->m_uTexCoordMap, true, 8, GL_RGB32F_ARB);
        expectMap(pObj->m_uNormalMap, true, 8, GL_RGB32F_ARB);
        expectMap(pObj->m_uTangentMap, C.bTangent, 8, GL_RGBA32F_ARB);
        expectMap(pObj->m_uTensor2Map, C.bSecondOrder, 8, GL_RGB32F_ARB);
        expectMap(pObj->m_uCurvatureMap1, C.bSecondOrder, 8, GL_RGBA32F_ARB);
        expectMap(pObj->m_uCurvatureMap2, C.bSecondOrder, 8, GL_RGBA32F_ARB);
        expectMap(pObj->m_uTensor3Map, C.bTensor3, 8, GL_RGBA32F_ARB);

        // Release deletes every name and leaves every field 0; again: no-op.
        const GLuint uFramebuffer = pObj->m_uFramebuffer;
        EXPECT_TRUE(glIsFramebufferEXT(uFramebuffer));
        // The set still holds the old names after the fields are cleared, so both rounds can ask
        // GL whether the textures are gone. The second call must also return 0.
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(pObj->ReleaseAttributeMaps(), 0);
            for (GLuint u : names)
                EXPECT_FALSE(glIsTexture(u)) << u;
            EXPECT_FALSE(glIsFramebufferEXT(uFramebuffer));
            const GLuint uFields[] = {pObj->m_uFramebuffer,     pObj->m_uFaceGeomMaps[0], pObj->m_uFaceGeomMaps[1],
                                      pObj->m_uFaceGeomMaps[2], pObj->m_uPositionMap,     pObj->m_uTexCoordMap,
                                      pObj->m_uNormalMap,       pObj->m_uTangentMap,      pObj->m_uTensor2Map,
                                      pObj->m_uTensor3Map,      pObj->m_uCurvatureMap1,   pObj->m_uCurvatureMap2};
            for (GLuint u : uFields)
                EXPECT_EQ(u, 0u);
        }
        // The topology maps are not the attribute maps' to release.
        EXPECT_TRUE(glIsTexture(pObj->m_uAdjOffsetMap));
        // Destroying the object here means the next case changes the outputs with none of this
        // test's objects left in the manager.
        ASSERT_EQ(m_pManager->DestroyObject(pObj), 0);
    }
}

// ---- registry -------------------------------------------------------------

std::vector<CIntObj*> Listed(CIntManager& m)
{
    // One slot more than the count, so data() points at real storage even for an empty registry;
    // the spare slot is dropped before returning.
    std::vector<CIntObj*> v(static_cast<size_t>(m.GetObjectCount()) + 1, nullptr);
    m.GetObjects(v.data());
    v.pop_back();
    return v;
}

TEST_F(Objects, RegistryKeepsCreationOrderAndRemovesByPointer)
{
    CIntObj* A = Make();
    CIntObj* B = Make();
    CIntObj* C = Make();
    EXPECT_EQ(m_pManager->GetObjectCount(), 3);
    EXPECT_EQ(Listed(*m_pManager), (std::vector<CIntObj*>{A, B, C}));
    // Map names are copied before the object is destroyed, since B must not be dereferenced
    // afterwards.
    const GLuint uMapB = B->m_uPositionMap;
    ASSERT_EQ(m_pManager->DestroyObject(B), 0);
    EXPECT_FALSE(glIsTexture(uMapB));
    EXPECT_EQ(m_pManager->GetObjectCount(), 2);
    EXPECT_EQ(Listed(*m_pManager), (std::vector<CIntObj*>{A, C}));
    // A null object gives -3, the same code as an unlisted one below, while a null output pointer
    // gives -2. Neither call may change the list.
    EXPECT_EQ(m_pManager->DestroyObject(nullptr), -3);
    EXPECT_EQ(m_pManager->CreateObject(nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(m_pManager->GetObjectCount(), 2);

    // An object that is not listed: its maps are released, it stays alive.
    CIntObj* pLoose = new CIntObj(m_pManager, nullptr, nullptr);
    ASSERT_EQ(pLoose->CreateAttributeMaps(), 0);
    const GLuint uLoose = pLoose->m_uPositionMap;
    EXPECT_EQ(m_pManager->DestroyObject(pLoose), -3);
    EXPECT_FALSE(glIsTexture(uLoose));
    EXPECT_EQ(pLoose->m_uFramebuffer, 0u);
    EXPECT_EQ(m_pManager->GetObjectCount(), 2);
    // DestroyObject left the object alive, so the fields above could still be read and the test
    // has to delete it itself.
    delete pLoose;
}
} // namespace
