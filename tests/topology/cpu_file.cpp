// Topology on the CPU: face and neighbour lists, the topology file writer and
// its validating reader. No OpenGL context.
#include "file_bytes.h"
#include "topology/TopologyFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace sqtopo;

namespace
{
using Lists = std::vector<std::vector<int>>;
using sqtest::Bytes;
using sqtest::ReadAll;
using sqtest::WriteAll;

// Checks how a triangle list becomes per-vertex face and neighbour lists, and how these survive a
// trip through the topology file. DeriveTopology fills a TOPOLOGY, which is compared with
// hand-made lists and with a slow second implementation. BuildTopologyImage or WriteTopologyFile
// then turns it into bytes, which the parser or reader checks against the mesh. The corruption
// table damages the image of one fan mesh, at byte positions computed from its counts. The file
// tests work in a folder made for each test.
struct MESHCASE
{
    const char* szName;
    int n;
    std::vector<int> tris;
    Lists faces;      // per vertex
    Lists neighbours; // per vertex
};

// Lists worked out by hand from the discovery rule.
const MESHCASE kMeshes[] = {
    {"one triangle", 3, {0, 1, 2}, {{0}, {0}, {0}}, {{1, 2}, {2, 0}, {0, 1}}},
    {"two triangles sharing an edge",
     4,
     {0, 1, 2, 2, 1, 3},
     {{0}, {0, 1}, {0, 1}, {1}},
     {{1, 2}, {2, 0, 3}, {0, 1, 3}, {2, 1}}},
    {"vertex named twice", 2, {0, 0, 1}, {{0, 0}, {0}}, {{0, 1}, {0, 0}}},
    {"vertex named three times", 1, {0, 0, 0}, {{0, 0, 0}}, {{0, 0}}},
    {"isolated vertex", 4, {0, 1, 2}, {{0}, {0}, {0}, {}}, {{1, 2}, {2, 0}, {0, 1}, {}}},
    // Triangle 0 lists 0 twice for vertex 1 (both candidates were new before
    // the corner); triangle 1 then adds only what is new.
    {"repeat then a fresh triangle", 3, {1, 0, 0, 0, 1, 2}, {{0, 0, 1}, {0, 1}, {1}}, {{0, 1, 2}, {0, 0, 2}, {0, 1}}},
};

// The lists of T, split per vertex from the records.
void Split(const TOPOLOGY& T, Lists* pFaces, Lists* pNeighbours)
{
    pFaces->assign(T.iNumVertices, {});
    pNeighbours->assign(T.iNumVertices, {});
    for (int v = 0; v < T.iNumVertices; ++v)
    {
        // A record is four ints: face offset, face count, neighbour offset, neighbour count.
        // Offsets count entries, not bytes. In the mesh of two triangles sharing an edge, vertex 2
        // has {3, 2, 5, 3}: vertices 0 and 1 take 1 + 2 face entries and 2 + 3 neighbour entries
        // before it.
        const int* R = T.pRecords + 4 * v;
        (*pFaces)[v].assign(T.pFaceEntries + R[0], T.pFaceEntries + R[0] + R[1]);
        (*pNeighbours)[v].assign(T.pNbEntries + R[2], T.pNbEntries + R[2] + R[3]);
    }
}

void ExpectSame(const TOPOLOGY& A, const TOPOLOGY& B)
{
    // The counts are asserted first because they set the lengths of the comparisons below; with
    // unequal counts memcmp could read past the shorter array.
    ASSERT_EQ(A.iNumVertices, B.iNumVertices);
    ASSERT_EQ(A.iNumFaceEntries, B.iNumFaceEntries);
    ASSERT_EQ(A.iNumNbEntries, B.iNumNbEntries);
    EXPECT_EQ(0, std::memcmp(A.pRecords, B.pRecords, sizeof(int) * 4 * A.iNumVertices));
    EXPECT_EQ(0, std::memcmp(A.pFaceEntries, B.pFaceEntries, sizeof(int) * A.iNumFaceEntries));
    EXPECT_EQ(0, std::memcmp(A.pNbEntries, B.pNbEntries, sizeof(int) * A.iNumNbEntries));
}

Bytes Image(const TOPOLOGY& T)
{
    Bytes b(TopologyFileSize(T));
    BuildTopologyImage(T, b.data());
    return b;
}

TEST(TopologyDerive, ListsAndRecordsFollowTheDiscoveryRule)
{
    for (const MESHCASE& C : kMeshes)
    {
        SCOPED_TRACE(C.szName);
        const int t = static_cast<int>(C.tris.size() / 3);
        TOPOLOGY T;
        ASSERT_EQ(DeriveTopology(C.tris.data(), t, C.n, &T), TOPO_OK);
        Lists faces, neighbours;
        Split(T, &faces, &neighbours);
        EXPECT_EQ(faces, C.faces);
        EXPECT_EQ(neighbours, C.neighbours);
        // One entry per corner, so a triangle that names a vertex twice appears twice in that
        // vertex's list.
        EXPECT_EQ(T.iNumFaceEntries, 3 * t);
        int iFaceSum = 0, iNbSum = 0;
        for (int v = 0; v < C.n; ++v)
        {
            // The lists lie back to back in vertex order, so each offset is the sum of the counts
            // before it, also after an empty list.
            EXPECT_EQ(T.pRecords[4 * v], iFaceSum);
            EXPECT_EQ(T.pRecords[4 * v + 2], iNbSum);
            iFaceSum += static_cast<int>(C.faces[v].size());
            iNbSum += static_cast<int>(C.neighbours[v].size());
        }
        EXPECT_EQ(T.iNumNbEntries, iNbSum);
    }
}

// The rule as stated, one linear search per candidate, on meshes small
// enough that repeated vertices are common.
Lists NaiveNeighbours(const std::vector<int>& tris, int n)
{
    Lists lists(n);
    for (size_t f = 0; f < tris.size() / 3; ++f)
        for (int c = 0; c < 3; ++c)
        {
            std::vector<int>& L = lists[tris[3 * f + c]];
            // Both candidates of a corner are compared with the list as it stood before that
            // corner. For triangle {0, 0, 0} the first corner therefore adds 0 twice, and the
            // other two corners add nothing. Searching L itself would lose the second 0.
            const std::vector<int> before = L;
            for (int k : {(c + 1) % 3, (c + 2) % 3})
            {
                const int u = tris[3 * f + k];
                if (std::find(before.begin(), before.end(), u) == before.end())
                    L.push_back(u);
            }
        }
    return lists;
}

TEST(TopologyDerive, MatchesTheRuleOnRandomMeshesWithRepeats)
{
    // A fixed seed and plain remainders, rather than a library distribution, give the same meshes
    // on every run, so the mesh number in a failure message is enough to reproduce it.
    std::mt19937 rng(7);
    for (int iMesh = 0; iMesh < 50; ++iMesh)
    {
        const int n = 1 + static_cast<int>(rng() % 8), t = 1 + static_cast<int>(rng() % 20);
        std::vector<int> tris(3 * t);
        for (int& i : tris)
            i = static_cast<int>(rng() % n);
        TOPOLOGY T;
        ASSERT_EQ(DeriveTopology(tris.data(), t, n, &T), TOPO_OK);
        Lists faces, neighbours;
        Split(T, &faces, &neighbours);
        EXPECT_EQ(neighbours, NaiveNeighbours(tris, n)) << "mesh " << iMesh;
    }
}

TEST(TopologyDerive, RefusesBadMeshesAndCountsPastTheFloatLimit)
{
    const int tri[] = {0, 1, 2};
    const int bad[] = {0, 1, 3};
    const int neg[] = {0, -1, 2};
    TOPOLOGY T;
    EXPECT_EQ(DeriveTopology(bad, 1, 3, &T), TOPO_INVALID);
    EXPECT_EQ(DeriveTopology(neg, 1, 3, &T), TOPO_INVALID);
    EXPECT_EQ(DeriveTopology(nullptr, 1, 3, &T), TOPO_INVALID);
    EXPECT_EQ(DeriveTopology(tri, -1, 3, &T), TOPO_INVALID);
    EXPECT_EQ(DeriveTopology(tri, 1, kMaxMapElements + 1, &T), TOPO_INVALID);
    // 3t face entries past 2^24: refused before the list is read.
    EXPECT_EQ(DeriveTopology(tri, kMaxMapElements / 3 + 1, 3, &T), TOPO_INVALID);
    // Three times this count does not fit a 32-bit int, so a limit check on a wrapped product
    // could let it through.
    EXPECT_EQ(DeriveTopology(tri, 0x7fffffff, 3, &T), TOPO_INVALID);
    EXPECT_EQ(T.pRecords, nullptr);

    // Disjoint triangles: 6 neighbour entries each, 6t just past 2^24.
    const int t = kMaxMapElements / 6 + 1;
    // With the limit at 2^24, t is 2796203. That gives 8388609 vertices and as many face entries,
    // both within the limit, but 16777218 neighbour entries, so only the neighbour count can cause
    // the refusal.
    std::vector<int> tris(3 * static_cast<size_t>(t));
    for (size_t i = 0; i < tris.size(); ++i)
        tris[i] = static_cast<int>(i);
    EXPECT_EQ(DeriveTopology(tris.data(), t, 3 * t, &T), TOPO_INVALID);
    EXPECT_EQ(T.pNbEntries, nullptr);
    EXPECT_EQ(T.iNumVertices, 0);
}

// ---- file image ----------------------------------------------------------

// A mesh whose counts have two digits: a fan of 6 triangles around vertex 0
// and a triangle naming vertex 7 twice.
const int kFanN = 8;
// Gives 21 face entries and 28 neighbour entries. Vertex 0 has faces 0 to 5, vertex 1 has faces 0,
// 5 and 6, and vertex 7 has face 6 twice. The corruption rows rely on these lists, so a change
// here means working them out again.
const std::vector<int> kFan = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 1, 7, 7, 1};
const int kFanT = 7;

Bytes FanImage(TOPOLOGY* pT)
{
    EXPECT_EQ(DeriveTopology(kFan.data(), kFanT, kFanN, pT), TOPO_OK);
    return Image(*pT);
}

int Get(const Bytes& b, size_t i)
{
    // Low byte first. The top byte is made unsigned before the shift, so a value of 0x80 or more
    // does not overflow a signed int.
    return static_cast<int>(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<unsigned>(b[i + 3]) << 24));
}

void Put(Bytes& b, size_t i, int v)
{
    for (int k = 0; k < 4; ++k)
        b[i + k] = static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * k));
}

struct CORRUPTION
{
    const char* szName;
    // Receives a fresh valid image and the topology it was built from. It may edit the bytes
    // directly, or change T and call Rebuild. A plain function pointer means that the lambdas
    // cannot capture anything.
    void (*pfnApply)(Bytes& b, TOPOLOGY& T);
};

// Byte positions in the fan's image.
size_t NbText()
{
    // The image holds the records, the neighbour count as decimal text, the neighbour entries, the
    // face count as text, then the face entries. For the fan these parts start at bytes 0, 128,
    // 130, 242 and 244, and the image ends at 328.
    return 16 * kFanN;
}
size_t NbData(const TOPOLOGY& T)
{
    // The digits have no terminator, so the length of the decimal text alone decides where the
    // entries start.
    return NbText() + std::to_string(T.iNumNbEntries).size();
}
size_t FaceText(const TOPOLOGY& T)
{
    return NbData(T) + 4 * static_cast<size_t>(T.iNumNbEntries);
}
size_t FaceData(const TOPOLOGY& T)
{
    return FaceText(T) + std::to_string(T.iNumFaceEntries).size();
}

// Rebuilds the image from T after changing it (sizes and digits stay
// self-consistent, the content does not).
void Rebuild(Bytes& b, TOPOLOGY& T)
{
    b = Image(T);
}

// Each row starts from a valid image. For example, "E_v digit wrong" turns 28 into 29 and "E_f
// digit wrong" turns 21 into 11, while the entries keep their length. The row about a triangle not
// naming the vertex puts 2 into the first face entry of vertex 1, in range for the mesh, but
// triangle 2 is {0, 3, 4}.
const CORRUPTION kCorruptions[] = {
    {"empty", [](Bytes& b, TOPOLOGY&) { b.clear(); }},
    {"truncated in the records", [](Bytes& b, TOPOLOGY&) { b.resize(17); }},
    {"records only", [](Bytes& b, TOPOLOGY&) { b.resize(NbText()); }},
    {"truncated in E_v", [](Bytes& b, TOPOLOGY&) { b.resize(NbText() + 1); }},
    {"truncated in the neighbours", [](Bytes& b, TOPOLOGY& T) { b.resize(NbData(T) + 5); }},
    {"truncated before E_f", [](Bytes& b, TOPOLOGY& T) { b.resize(FaceText(T)); }},
    {"last byte missing", [](Bytes& b, TOPOLOGY&) { b.pop_back(); }},
    {"trailing byte", [](Bytes& b, TOPOLOGY&) { b.push_back(0); }},
    {"trailing digit", [](Bytes& b, TOPOLOGY&) { b.push_back('1'); }},
    {"E_v digit wrong", [](Bytes& b, TOPOLOGY&) { ++b[NbText() + 1]; }},
    {"E_f digit wrong", [](Bytes& b, TOPOLOGY& T) { --b[FaceText(T)]; }},
    {"E_v with a leading zero", [](Bytes& b, TOPOLOGY&) { b.insert(b.begin() + static_cast<long>(NbText()), '0'); }},
    {"E_v with a sign", [](Bytes& b, TOPOLOGY&) { b.insert(b.begin() + static_cast<long>(NbText()), '+'); }},
    {"E_f with a space", [](Bytes& b, TOPOLOGY& T) { b.insert(b.begin() + static_cast<long>(FaceText(T)), ' '); }},
    {"neighbour entry = n", [](Bytes& b, TOPOLOGY& T) { Put(b, NbData(T) + 8, kFanN); }},
    {"neighbour entry negative", [](Bytes& b, TOPOLOGY& T) { Put(b, NbData(T), -1); }},
    {"face entry = t", [](Bytes& b, TOPOLOGY& T) { Put(b, FaceData(T) + 4, kFanT); }},
    {"face entry negative", [](Bytes& b, TOPOLOGY& T) { Put(b, FaceData(T), -1); }},
    {"face entry of a triangle not naming the vertex",
     [](Bytes& b, TOPOLOGY& T) { Put(b, FaceData(T) + 4 * T.pRecords[4 * 1], 2); }},
    {"face list out of order",
     [](Bytes& b, TOPOLOGY& T)
     {
         // Swapping the first two entries leaves faces that are in range and do name vertex 0, so
         // only their order is wrong.
         const size_t i = FaceData(T); // vertex 0: faces 0 .. 5
         const int f0 = Get(b, i);
         Put(b, i, Get(b, i + 4));
         Put(b, i + 4, f0);
     }},
    {"face listed twice for one corner", [](Bytes& b, TOPOLOGY& T) { Put(b, FaceData(T) + 4, 0); }},
    {"face offset off by one", [](Bytes& b, TOPOLOGY&) { Put(b, 16 * 2, Get(b, 16 * 2) + 1); }},
    {"neighbour offset off by one", [](Bytes& b, TOPOLOGY&) { Put(b, 16 * 3 + 8, Get(b, 16 * 3 + 8) - 1); }},
    {"face counts moved between vertices",
     [](Bytes& b, TOPOLOGY& T)
     {
         // Moves one face entry from vertex 2 to vertex 1: the counts go from 3 and 2 to 4 and 1,
         // and the offset of vertex 2 from 9 to 10. Offsets and total still agree, so only a
         // comparison with the mesh can show the damage.
         ++T.pRecords[4 * 1 + 1];
         --T.pRecords[4 * 2 + 1];
         ++T.pRecords[4 * 2];
         Rebuild(b, T);
     }},
    {"more neighbours than two per face",
     [](Bytes& b, TOPOLOGY& T)
     {
         TOPOLOGY U;
         U.iNumVertices = T.iNumVertices;
         U.iNumFaceEntries = T.iNumFaceEntries;
         U.iNumNbEntries = T.iNumNbEntries + 3;
         U.pRecords = new int[4 * U.iNumVertices];
         U.pFaceEntries = new int[U.iNumFaceEntries];
         // Zero-filled, so every entry names vertex 0 and is in range; the count per vertex is
         // what must be refused.
         U.pNbEntries = new int[U.iNumNbEntries]();
         std::memcpy(U.pRecords, T.pRecords, sizeof(int) * 4 * U.iNumVertices);
         std::memcpy(U.pFaceEntries, T.pFaceEntries, sizeof(int) * U.iNumFaceEntries);
         // The last vertex is used because no later offset depends on its count, so the records
         // stay contiguous and add up to the new total of 31.
         U.pRecords[4 * (kFanN - 1) + 3] += 3; // vertex 7: 2 faces, 5 neighbours
         Rebuild(b, U);
     }},
    {"huge face count", [](Bytes& b, TOPOLOGY&) { Put(b, 4, 0x7fffffff); }},
    {"negative neighbour count", [](Bytes& b, TOPOLOGY&) { Put(b, 12, -3); }},
    {"counts summing past 2^24",
     [](Bytes& b, TOPOLOGY&)
     {
         // Each count alone is below the limit, but eight of 2^22 add up to 2^25.
         for (int v = 0; v < kFanN; ++v)
             Put(b, 16 * v + 12, kMaxMapElements / 4);
     }},
};

TEST(TopologyImage, EveryKindOfCorruptionIsRefused)
{
    for (const CORRUPTION& C : kCorruptions)
    {
        SCOPED_TRACE(C.szName);
        TOPOLOGY T;
        Bytes b = FanImage(&T);
        C.pfnApply(b, T);
        TOPOLOGY Out;
        EXPECT_EQ(ParseTopologyImage(b.data(), b.size(), kFan.data(), kFanT, kFanN, &Out), TOPO_INVALID);
        // A refused parse must leave the output empty, not partly filled.
        EXPECT_EQ(Out.pRecords, nullptr);
        EXPECT_EQ(Out.iNumNbEntries, 0);
    }
}

TEST(TopologyImage, AnImageFitsOnlyItsOwnMesh)
{
    TOPOLOGY T, Out;
    Bytes b = FanImage(&T);
    ASSERT_EQ(ParseTopologyImage(b.data(), b.size(), kFan.data(), kFanT, kFanN, &Out), TOPO_OK);
    ExpectSame(Out, T);
    std::vector<int> other = kFan;
    // Triangle 0 becomes {0, 2, 1}. The image is still accepted, so the neighbour lists are not
    // required to match what this mesh would derive.
    std::swap(other[1], other[2]); // same corners per vertex, other neighbours
    EXPECT_EQ(ParseTopologyImage(b.data(), b.size(), other.data(), kFanT, kFanN, &Out), TOPO_OK);
    // Vertex 0 now has five corners and vertex 7 three, while the records still say six and two.
    other[0] = 7; // vertex 0 loses a corner
    EXPECT_EQ(ParseTopologyImage(b.data(), b.size(), other.data(), kFanT, kFanN, &Out), TOPO_INVALID);
    // One more vertex moves the expected start of the count text from byte 128 to 144; one
    // triangle fewer makes 18 face entries expected instead of 21.
    EXPECT_EQ(ParseTopologyImage(b.data(), b.size(), kFan.data(), kFanT, kFanN + 1, &Out), TOPO_INVALID);
    EXPECT_EQ(ParseTopologyImage(b.data(), b.size(), kFan.data(), kFanT - 1, kFanN, &Out), TOPO_INVALID);
}

// ---- files ------------------------------------------------------------------

class TopologyFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string s = ::testing::TempDir() + "sqtopoXXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer.
        ASSERT_NE(mkdtemp(&s[0]), nullptr);
        m_sDir = s;
    }
    void TearDown() override
    {
        // The folder has to be emptied first, since rmdir removes only empty folders. Tests that
        // made no "dir" simply have that call fail.
        for (const std::string& sName : Entries())
            std::remove((m_sDir + "/" + sName).c_str());
        rmdir((m_sDir + "/dir").c_str());
        rmdir(m_sDir.c_str());
    }
    std::vector<std::string> Entries() const { return sqtest::FolderEntries(m_sDir); }
    std::string Path(const char* szName) const { return m_sDir + "/" + szName; }
    std::string m_sDir;
};

TEST_F(TopologyFiles, ABinaryEntryThatLooksLikeADigitFollowsEachCount)
{
    // Vertex 0 is first named by triangle 48 = '0', with neighbours 49 = '1'
    // and 50: the bytes right after both counts are ASCII digits.
    const int n = 51, t = 49;
    std::vector<int> tris;
    for (int f = 0; f < 48; ++f)
        tris.insert(tris.end(), {1 + f, 2 + f, 3 + f});
    tris.insert(tris.end(), {0, 49, 50});
    TOPOLOGY T, Out;
    ASSERT_EQ(DeriveTopology(tris.data(), t, n, &T), TOPO_OK);
    const std::string sPath = Path("digits.topo");
    ASSERT_EQ(WriteTopologyFile(sPath.c_str(), T), TOPO_OK);
    const Bytes b = ReadAll(sPath);
    const size_t iNb = 16 * n + std::to_string(T.iNumNbEntries).size();
    const size_t iFace = iNb + 4 * T.iNumNbEntries + std::to_string(T.iNumFaceEntries).size();
    // Confirms the setup: unless digits really follow both counts, a successful read would not
    // show that the reader stops at the end of each count.
    ASSERT_EQ(b[iNb], '1');
    ASSERT_EQ(b[iFace], '0');
    ASSERT_EQ(ReadTopologyFile(sPath.c_str(), tris.data(), t, n, &Out), TOPO_OK);
    ExpectSame(Out, T);
}

TEST_F(TopologyFiles, ReadRefusesMissingTruncatedAndPaddedFiles)
{
    TOPOLOGY T, Out;
    const Bytes b = FanImage(&T);
    const std::string sPath = Path("fan.topo");
    EXPECT_EQ(ReadTopologyFile(sPath.c_str(), kFan.data(), kFanT, kFanN, &Out), TOPO_MISSING);
    for (size_t nSize : {size_t(0), size_t(10), NbText(), b.size() - 1, b.size() + 1})
    {
        Bytes c = b;
        // Cuts the image or pads it with the digit '7'. The sizes are 0, 10, 128, 327 and 329
        // bytes against a valid 328, so being off by a single byte is covered both ways.
        c.resize(nSize, '7');
        WriteAll(sPath, c);
        EXPECT_EQ(ReadTopologyFile(sPath.c_str(), kFan.data(), kFanT, kFanN, &Out), TOPO_INVALID) << nSize;
    }
    WriteAll(sPath, b);
    EXPECT_EQ(ReadTopologyFile(sPath.c_str(), kFan.data(), kFanT, kFanN, &Out), TOPO_OK);
    ExpectSame(Out, T);
    EXPECT_NE(ReadTopologyFile(m_sDir.c_str(), kFan.data(), kFanT, kFanN, &Out), TOPO_OK);
}

TEST_F(TopologyFiles, AFailedWriteLeavesTheTargetAndNoTemporary)
{
    TOPOLOGY T;
    const Bytes b = FanImage(&T);
    EXPECT_EQ(WriteTopologyFile(Path("no/such/folder.topo").c_str(), T), TOPO_IO);
    // The target is a folder: rename fails, the folder stays, no temporary.
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
    EXPECT_EQ(WriteTopologyFile(Path("dir").c_str(), T), TOPO_IO);
    EXPECT_EQ(Entries(), std::vector<std::string>{"dir"});
    // A good write replaces an existing file whole.
    WriteAll(Path("fan.topo"), Bytes(1000, 'x'));
    EXPECT_EQ(WriteTopologyFile(Path("fan.topo").c_str(), T), TOPO_OK);
    // The old file was 1000 bytes and the new one is 328, so a leftover tail would show here. It
    // also ties the writer's output to BuildTopologyImage byte for byte.
    EXPECT_EQ(ReadAll(Path("fan.topo")), b);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir", "fan.topo"}));
}
} // namespace
