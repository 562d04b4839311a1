// Topology maps of an object: exact integers in the four maps, the topology
// file written through the save path and read through the load path.
#include "file_bytes.h"
#include "gl_test.h"
#include "map_readback.h"
#include "maps/ObjectMaps.h"
#include "topology/TopologyFile.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using sqtest::Bytes;
using sqtest::ReadAll;
using sqtest::ReadMap;
using sqtest::WriteAll;

class Topology : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_pManager = new CIntManager;
        ASSERT_TRUE(m_pManager->m_bReady);
        std::string s = ::testing::TempDir() + "sqtopomapsXXXXXX";
        ASSERT_NE(mkdtemp(&s[0]), nullptr);
        m_sDir = s;
    }
    void TearDown() override
    {
        delete m_pManager;
        for (const char* sz : {"a.topo", "b.topo", "bad.topo"})
            std::remove(Path(sz).c_str());
        rmdir(m_sDir.c_str());
        GLTest::TearDown();
    }
    std::string Path(const char* szName) const { return m_sDir + "/" + szName; }
    std::vector<std::string> Entries() const { return sqtest::FolderEntries(m_sDir); }
    // A new object given the mesh; returns SetTriangles' result.
    int Build(CIntObj** ppObj, const std::vector<float>& pos, const std::vector<int>& tris, const char* szSave,
              const char* szLoad)
    {
        EXPECT_EQ(m_pManager->CreateObject(ppObj, szSave, szLoad), 0);
        EXPECT_EQ((*ppObj)->SetVertices(pos.data(), nullptr, nullptr, static_cast<int>(pos.size() / 3)), 0);
        return (*ppObj)->SetTriangles(tris.data(), static_cast<int>(tris.size() / 3));
    }
    static void ExpectNoTopologyMaps(const CIntObj* pObj)
    {
        EXPECT_EQ(pObj->m_uFaceIndexMap, 0u);
        EXPECT_EQ(pObj->m_uAdjFaceMap, 0u);
        EXPECT_EQ(pObj->m_uAdjVtMap, 0u);
        EXPECT_EQ(pObj->m_uAdjOffsetMap, 0u);
        EXPECT_EQ(pObj->m_iAdjFaceMapSize, 0);
        EXPECT_EQ(pObj->m_iAdjVtMapSize, 0);
    }
    CIntManager* m_pManager = nullptr;
    std::string m_sDir;
};

const std::vector<float> kDemoPositions = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
const std::vector<int> kDemoTriangle = {0, 1, 2};

void PutInts(Bytes& b, std::initializer_list<int> values)
{
    for (int v : values)
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * k)));
}

TEST_F(Topology, DemoMeshGivesTheWorkedExampleInMapsAndFile)
{
    CIntObj* pObj = nullptr;
    const std::string sPath = Path("a.topo");
    ASSERT_EQ(Build(&pObj, kDemoPositions, kDemoTriangle, sPath.c_str(), nullptr), 0);
    EXPECT_EQ(pObj->m_iAdjFaceMapSize, 2);
    EXPECT_EQ(pObj->m_iAdjVtMapSize, 4);

    const sqtest::MAPINFO Faces = ReadMap(pObj->m_uFaceIndexMap, GL_RGB);
    EXPECT_EQ(Faces.iInternalFormat, GL_RGB32F_ARB);
    EXPECT_EQ(Faces.texels, (std::vector<float>{0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const sqtest::MAPINFO AdjFaces = ReadMap(pObj->m_uAdjFaceMap, GL_ALPHA);
    EXPECT_EQ(AdjFaces.iInternalFormat, GL_ALPHA32F_ARB);
    EXPECT_EQ(AdjFaces.texels, std::vector<float>(4, 0.0f));
    const sqtest::MAPINFO AdjVts = ReadMap(pObj->m_uAdjVtMap, GL_ALPHA);
    EXPECT_EQ(AdjVts.iWidth, 4);
    EXPECT_EQ(AdjVts.texels, (std::vector<float>{1, 2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const sqtest::MAPINFO Offsets = ReadMap(pObj->m_uAdjOffsetMap, GL_RGBA);
    EXPECT_EQ(Offsets.iInternalFormat, GL_RGBA32F_ARB);
    EXPECT_EQ(Offsets.texels, (std::vector<float>{0, 1, 0, 2, 1, 1, 2, 2, 2, 1, 4, 2, 0, 0, 0, 0}));

    Bytes expected;
    PutInts(expected, {0, 1, 0, 2, 1, 1, 2, 2, 2, 1, 4, 2});
    expected.push_back('6');
    PutInts(expected, {1, 2, 2, 0, 0, 1});
    expected.push_back('3');
    PutInts(expected, {0, 0, 0});
    EXPECT_EQ(ReadAll(sPath), expected);
}

// The four maps of pObj against the derivation, every texel exact.
void ExpectMapsOf(const CIntObj* pObj, const std::vector<int>& tris, const sqtopo::TOPOLOGY& T)
{
    using sqtest::Padded;
    const int t = static_cast<int>(tris.size() / 3);
    EXPECT_EQ(ReadMap(pObj->m_uFaceIndexMap, GL_RGB).texels, Padded(tris.data(), t, 3, 3, pObj->m_iFaceMapSize));
    EXPECT_EQ(ReadMap(pObj->m_uAdjFaceMap, GL_ALPHA).texels,
              Padded(T.pFaceEntries, T.iNumFaceEntries, 1, 1, pObj->m_iAdjFaceMapSize));
    EXPECT_EQ(ReadMap(pObj->m_uAdjVtMap, GL_ALPHA).texels,
              Padded(T.pNbEntries, T.iNumNbEntries, 1, 1, pObj->m_iAdjVtMapSize));
    EXPECT_EQ(ReadMap(pObj->m_uAdjOffsetMap, GL_RGBA).texels,
              Padded(T.pRecords, T.iNumVertices, 4, 4, pObj->m_iVtMapSize));
}

TEST_F(Topology, SavedThenLoadedGivesTheSameExactMaps)
{
    // About 10 000 random triangles over 5 000 vertices, repeats included.
    std::mt19937 rng(11);
    const int n = 5000, t = 10000;
    std::vector<float> pos(3 * n, 0.0f);
    std::vector<int> tris(3 * t);
    for (int& i : tris)
        i = static_cast<int>(rng() % n);
    sqtopo::TOPOLOGY T;
    ASSERT_EQ(sqtopo::DeriveTopology(tris.data(), t, n, &T), sqtopo::TOPO_OK);

    const std::string sPath = Path("a.topo");
    CIntObj *pSaved = nullptr, *pLoaded = nullptr, *pBoth = nullptr;
    ASSERT_EQ(Build(&pSaved, pos, tris, sPath.c_str(), nullptr), 0);
    ASSERT_EQ(Build(&pLoaded, pos, tris, nullptr, sPath.c_str()), 0);
    EXPECT_EQ(pLoaded->m_iAdjFaceMapSize, sqmaps::MapSide(T.iNumFaceEntries));
    ExpectMapsOf(pSaved, tris, T);
    ExpectMapsOf(pLoaded, tris, T);

    // Load and save naming one file: read, then written again unchanged.
    const Bytes before = ReadAll(sPath);
    ASSERT_EQ(Build(&pBoth, pos, tris, sPath.c_str(), sPath.c_str()), 0);
    ExpectMapsOf(pBoth, tris, T);
    EXPECT_EQ(ReadAll(sPath), before);
}

TEST_F(Topology, AFileThatDoesNotFitIsRefusedWithNoMaps)
{
    CIntObj* pObj = nullptr;
    const std::string sGood = Path("a.topo"), sBad = Path("bad.topo");
    ASSERT_EQ(Build(&pObj, kDemoPositions, kDemoTriangle, sGood.c_str(), nullptr), 0);
    const Bytes good = ReadAll(sGood);

    Bytes truncated(good.begin(), good.end() - 1);
    Bytes wrongDigit = good;
    wrongDigit[48] = '7';
    Bytes outOfRange = good;
    outOfRange[49] = 3; // first neighbour entry = n
    const std::vector<int> kOtherMesh = {0, 2, 1, 1, 2, 0};
    for (const Bytes& b : {truncated, wrongDigit, outOfRange})
    {
        WriteAll(sBad, b);
        CIntObj* pBad = nullptr;
        EXPECT_EQ(Build(&pBad, kDemoPositions, kDemoTriangle, nullptr, sBad.c_str()), -3);
        ExpectNoTopologyMaps(pBad);
    }
    // The right file for another mesh, a missing file, a save path in a
    // missing folder.
    CIntObj* pOther = nullptr;
    EXPECT_EQ(Build(&pOther, kDemoPositions, kOtherMesh, nullptr, sGood.c_str()), -3);
    ExpectNoTopologyMaps(pOther);
    CIntObj* pMissing = nullptr;
    EXPECT_EQ(Build(&pMissing, kDemoPositions, kDemoTriangle, nullptr, Path("none.topo").c_str()), -3);
    ExpectNoTopologyMaps(pMissing);
    CIntObj* pNoFolder = nullptr;
    EXPECT_EQ(Build(&pNoFolder, kDemoPositions, kDemoTriangle, Path("no/a.topo").c_str(), nullptr), -3);
    ExpectNoTopologyMaps(pNoFolder);
    EXPECT_EQ(ReadAll(sGood), good);
}

// One file as save and load path is a cache: whatever the file held, the
// object gets the derived maps and the folder the whole file of this mesh,
// written only when the file did not fit (and then said so in the build log),
// with no temporary left beside it.
TEST_F(Topology, OneFileAsBothPathsIsACache)
{
    const std::vector<float> pos(12, 0.0f);
    const std::vector<int> tris = {0, 1, 2, 2, 1, 3};
    const std::vector<int> kOtherMesh = {0, 1, 2, 0, 2, 3};
    sqtopo::TOPOLOGY T, Other;
    ASSERT_EQ(sqtopo::DeriveTopology(tris.data(), 2, 4, &T), sqtopo::TOPO_OK);
    ASSERT_EQ(sqtopo::DeriveTopology(kOtherMesh.data(), 2, 4, &Other), sqtopo::TOPO_OK);
    auto Image = [](const sqtopo::TOPOLOGY& X)
    {
        Bytes b(sqtopo::TopologyFileSize(X));
        sqtopo::BuildTopologyImage(X, b.data());
        return b;
    };
    const Bytes good = Image(T);
    const std::string sPath = Path("a.topo");
    struct CASE
    {
        const char* szName;
        bool bPresent;
        Bytes content;
        bool bReplaced;   // the file did not fit: written again, and logged
        std::string load; // the load path's spelling of the same file
    };
    const CASE kCases[] = {
        {"absent", false, {}, false, sPath},
        {"absent, spelt another way", false, {}, false, m_sDir + "/./a.topo"},
        {"valid", true, good, false, sPath},
        {"valid, spelt another way", true, good, false, m_sDir + "//a.topo"},
        {"another mesh's", true, Image(Other), true, sPath},
        {"truncated", true, Bytes(good.begin(), good.end() - 5), true, sPath},
        {"garbage", true, Bytes(300, 'x'), true, sPath},
        {"empty", true, {}, true, sPath},
    };
    for (const CASE& C : kCases)
    {
        std::remove(sPath.c_str());
        if (C.bPresent)
            WriteAll(sPath, C.content);
        struct stat before = {};
        stat(sPath.c_str(), &before);
        CIntObj* pObj = nullptr;
        ASSERT_EQ(Build(&pObj, pos, tris, sPath.c_str(), C.load.c_str()), 0) << C.szName;
        ExpectMapsOf(pObj, tris, T);
        EXPECT_EQ(ReadAll(sPath), good) << C.szName;
        const std::string log = pObj->m_szBuildLog ? pObj->m_szBuildLog : "";
        EXPECT_EQ(log.find("does not fit this mesh") != std::string::npos, C.bReplaced) << C.szName << ": " << log;
        if (C.bPresent && !C.bReplaced)
        {
            // A file that fits is only read: the same file, not a new one.
            struct stat after = {};
            ASSERT_EQ(stat(sPath.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << C.szName;
        }
        EXPECT_EQ(Entries(), std::vector<std::string>{"a.topo"}) << C.szName;
        EXPECT_EQ(m_pManager->DestroyObject(pObj), 0);
    }
    // A cache that cannot be read (a folder) fails and stays as it was.
    std::remove(sPath.c_str());
    ASSERT_EQ(mkdir(sPath.c_str(), 0700), 0);
    CIntObj* pFolder = nullptr;
    EXPECT_EQ(Build(&pFolder, pos, tris, sPath.c_str(), sPath.c_str()), -3);
    ExpectNoTopologyMaps(pFolder);
    EXPECT_NE(std::string(m_pManager->GetErrorText()).find("(save and load path) could not be read"), std::string::npos)
        << m_pManager->GetErrorText();
    EXPECT_EQ(rmdir(sPath.c_str()), 0);
    // Two different files keep their own rules: a missing load file fails
    // and writes nothing to the save path.
    std::remove(sPath.c_str());
    CIntObj* pObj = nullptr;
    EXPECT_EQ(Build(&pObj, pos, tris, Path("b.topo").c_str(), sPath.c_str()), -3);
    ExpectNoTopologyMaps(pObj);
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(Topology, TooManyFaceEntriesFailsWithoutHalfMadeMaps)
{
    CIntObj* pObj = nullptr;
    ASSERT_EQ(Build(&pObj, kDemoPositions, kDemoTriangle, nullptr, nullptr), 0);
    // 3t face entries just past 2^24 would not all be exact floats.
    const int t = sqtopo::kMaxMapElements / 3 + 1;
    std::vector<int> tris(3 * static_cast<size_t>(t));
    for (size_t i = 0; i < tris.size(); ++i)
        tris[i] = static_cast<int>(i % 3);
    EXPECT_EQ(pObj->SetTriangles(tris.data(), t), -3);
    EXPECT_EQ(pObj->m_iNumTriangles, t);
    ExpectNoTopologyMaps(pObj);
}
} // namespace
