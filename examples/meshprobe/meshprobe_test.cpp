// meshprobe's own parts on the CPU: mesh reading, camera framing, colour
// maps, the result rearrangement and PNG output.
#include "Camera.h"
#include "Image.h"
#include "Mesh.h"
#include "Pictures.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace
{
// The process id in the folder name keeps test runs going on at the same time apart. Within one
// run the same name gives the same path, so a later write replaces the earlier file.
std::string TempPath(const std::string& szName)
{
    const fs::path dir = fs::temp_directory_path() / ("meshprobe_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return (dir / szName).string();
}

// The stream is a temporary, flushed and closed at the end of its statement, so the file is
// complete when the path is returned. Binary mode keeps the bytes of the binary PLY cases
// unchanged.
std::string WriteFile(const std::string& szName, const std::string& szData)
{
    const std::string szPath = TempPath(szName);
    std::ofstream(szPath, std::ios::binary) << szData;
    return szPath;
}

// Signed volume of a closed mesh (positive when faces wind outward).
double SignedVolume(const MESH& m)
{
    // Each triangle forms a tetrahedron with the origin, whose signed volume is a . (b x c) / 6.
    // The corners (1,0,0), (0,1,0), (0,0,1) give 1/6. On a closed mesh the parts outside the
    // surface cancel, so the origin may lie anywhere.
    double v = 0.0;
    for (size_t t = 0; t < m.vTriangles.size(); t += 3)
    {
        const float* a = &m.vPositions[3 * m.vTriangles[t]];
        const float* b = &m.vPositions[3 * m.vTriangles[t + 1]];
        const float* c = &m.vPositions[3 * m.vTriangles[t + 2]];
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) /
             6.0;
    }
    return v;
}
} // namespace

// The shipped mesh: a closed, consistently wound tube once welded, with
// texture seams splitting it into (256 + 1) x (40 + 1) vertices otherwise.
TEST(MeshprobeMesh, ShippedTorusKnotIsAClosedOutwardTube)
{
    MESH split, welded;
    std::string szError;
    ASSERT_TRUE(LoadMesh(MESHPROBE_DATA_DIR "/torusknot.obj", false, split, szError)) << szError;
    ASSERT_TRUE(LoadMesh(MESHPROBE_DATA_DIR "/torusknot.obj", true, welded, szError)) << szError;
    EXPECT_TRUE(split.bHasTexCoords);
    // Unwelded, the seams repeat one ring and one column: 257 * 41 = 10537 vertices against 10240
    // when welded. Welding merges vertices only, so both meshes keep two triangles per grid cell,
    // 20480 in all.
    EXPECT_EQ(split.NumVertices(), 257 * 41);
    EXPECT_EQ(welded.NumVertices(), 256 * 40);
    EXPECT_EQ(split.NumTriangles(), 2 * 256 * 40);
    EXPECT_EQ(welded.NumTriangles(), 2 * 256 * 40);
    // Every directed edge of the welded mesh once, its reverse once.
    std::map<std::pair<int, int>, int> edges;
    // The key is ordered, so (a, b) and (b, a) count apart. Two neighbours wound the same way run
    // through their shared edge in opposite directions; a flipped triangle would use one direction
    // twice, and a hole would leave an edge without its reverse.
    for (size_t t = 0; t < welded.vTriangles.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            ++edges[{welded.vTriangles[t + e], welded.vTriangles[t + (e + 1) % 3]}];
    for (const auto& e : edges)
    {
        ASSERT_EQ(e.second, 1);
        ASSERT_EQ(edges.count({e.first.second, e.first.first}), 1u);
    }
    // Tube volume = pi r^2 L (r = 0.3; L = 31.90, the length of the (2,3)
    // centre line), less 0.4 % for the 40-gon section; positive when the
    // faces wind outward.
    EXPECT_NEAR(SignedVolume(welded), M_PI * 0.09 * 31.90 * 0.996, 0.02);
}

// The cases fill this struct by position, so the order of the fields matters. The two counts and
// bTex are compared only where bOk is true.
struct PLYCASE
{
    const char* szName;
    std::string szData;
    bool bOk;
    int iVertices, iTriangles;
    bool bTex;
};

// One unit square as a single four-cornered face. A vertex takes 28 bytes (three floats, two
// doubles) and the face 17 (a count byte and four 32-bit indices). The values are copied straight
// from memory, so the header's "little_endian" holds on a little-endian machine.
std::string BinaryPly()
{
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                    "property float z\nproperty double s\nproperty double t\nelement face 1\n"
                    "property list uchar uint vertex_indices\nend_header\n";
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        s.append(reinterpret_cast<const char*>(p[i]), 12);
        // s and t repeat x and y, so the expected texture coordinates can be read off the
        // positions.
        const double st[2] = {p[i][0], p[i][1]};
        s.append(reinterpret_cast<const char*>(st), 16);
    }
    s.push_back(4);
    const uint32_t idx[4] = {0, 1, 2, 3};
    s.append(reinterpret_cast<const char*>(idx), 16);
    return s;
}

// PLY reading: formats, texture coordinates, polygons, and every refusal.
TEST(MeshprobeMesh, PlyCases)
{
    // The header promises three vertices and one face without texture coordinates. The cases
    // append only the body, so each refusal comes from the one thing that is wrong there.
    const std::string szHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string szBin = BinaryPly();
    // The accepted cases vary the names too: vertex_indices and vertex_index for the face list, u
    // v and s t for texture coordinates. The truncated case loses 3 bytes, which cuts into the
    // last index. With three vertices, index 3 is the first one out of range.
    const PLYCASE kCases[] = {
        {"ascii triangle", szHead + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, 3, 1, false},
        {"ascii with uv and an extra element",
         "ply\nformat ascii 1.0\ncomment x\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "property float u\nproperty float v\nelement face 1\nproperty list uchar int vertex_index\n"
         "element edge 1\nproperty int a\nproperty int b\nend_header\n"
         "0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n3 0 1 2\n0 1\n",
         true, 3, 1, true},
        {"binary quad with s t", szBin, true, 4, 2, true},
        {"binary truncated", szBin.substr(0, szBin.size() - 3), false, 0, 0, false},
        {"index out of range", szHead + "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", false, 0, 0, false},
        {"negative index", szHead + "0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n", false, 0, 0, false},
        {"two-vertex face", szHead + "0 0 0\n1 0 0\n0 1 0\n2 0 1\n", false, 0, 0, false},
        {"text in numbers", szHead + "0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n", false, 0, 0, false},
        {"non-finite coordinate", szHead + "0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n", false, 0, 0, false},
        {"no faces",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n0 0 0\n",
         false, 0, 0, false},
        {"big endian", "ply\nformat binary_big_endian 1.0\nend_header\n", false, 0, 0, false},
        {"no end_header", "ply\nformat ascii 1.0\nelement vertex 0\n", false, 0, 0, false},
        {"not a ply", "solid cube\n", false, 0, 0, false},
        {"only degenerate faces", szHead + "0 0 0\n1 0 0\n0 1 0\n3 0 1 1\n", false, 0, 0, false},
    };
    for (const PLYCASE& c : kCases)
    {
        MESH mesh;
        std::string szError;
        // The cases all use the same file name, so each has to be loaded before the next is
        // written.
        const bool bOk = LoadMesh(WriteFile("case.ply", c.szData), false, mesh, szError);
        EXPECT_EQ(bOk, c.bOk) << c.szName << ": " << szError;
        // A refusal has to give a message and leave the mesh without vertices, so a caller cannot
        // go on with a half-read one.
        if (!c.bOk)
        {
            EXPECT_FALSE(szError.empty()) << c.szName;
            EXPECT_EQ(mesh.NumVertices(), 0) << c.szName;
            continue;
        }
        EXPECT_EQ(mesh.NumVertices(), c.iVertices) << c.szName;
        EXPECT_EQ(mesh.NumTriangles(), c.iTriangles) << c.szName;
        EXPECT_EQ(mesh.bHasTexCoords, c.bTex) << c.szName;
    }
    MESH quad;
    std::string szError;
    ASSERT_TRUE(LoadMesh(WriteFile("quad.ply", szBin), false, quad, szError));
    // The quad is split as a fan around its first corner: 0 1 2 3 becomes (0, 1, 2) and (0, 2, 3).
    EXPECT_EQ(quad.vTriangles, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    // There are two values per vertex, so vertex 2 starts at entry 4.
    EXPECT_FLOAT_EQ(quad.vTexCoords[4], 1.0f); // vertex 2's s
    EXPECT_FLOAT_EQ(quad.vTexCoords[5], 1.0f);
}

// OBJ reading: triangulation, seams kept or welded, and the refusals.
TEST(MeshprobeMesh, ObjCases)
{
    // OBJ indices count from 1. The second face uses position 1 with texture coordinate 5 where
    // the first used coordinate 1, while its other two corners repeat earlier pairs. That gives 4
    // + 1 = 5 distinct pairs, and the quad and the triangle make 2 + 1 = 3 triangles.
    const std::string szQuads = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
                                "f 1/1 2/2 3/3 4/4\nf 1/5 3/3 2/2\n";
    MESH split, welded, mesh;
    std::string szError;
    ASSERT_TRUE(LoadMesh(WriteFile("q.obj", szQuads), false, split, szError)) << szError;
    ASSERT_TRUE(LoadMesh(WriteFile("q.obj", szQuads), true, welded, szError)) << szError;
    EXPECT_EQ(split.NumVertices(), 5); // vertex 1 appears with two texture coordinates
    EXPECT_EQ(welded.NumVertices(), 4);
    EXPECT_EQ(split.NumTriangles(), 3);
    EXPECT_TRUE(split.bHasTexCoords);
    EXPECT_FLOAT_EQ(welded.vTexCoords[0], 0.0f); // first corner's coordinate kept

    ASSERT_TRUE(LoadMesh(WriteFile("t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), false, mesh, szError));
    EXPECT_FALSE(mesh.bHasTexCoords);
    // Without texture coordinates the array is still filled, with two zeros for each of the three
    // vertices; only bHasTexCoords tells the cases apart.
    EXPECT_EQ(mesh.vTexCoords, std::vector<float>(6, 0.0f));

    // In the second case corner 2 asks for texture coordinate 2 while the file has just one, so
    // texture indices need their own range check besides the position indices.
    const std::pair<const char*, std::string> kBad[] = {
        {"index out of range", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n"},
        {"texture index out of range", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n"},
        {"empty", ""},
        {"vertices only", "v 0 0 0\nv 1 0 0\n"},
    };
    for (const auto& c : kBad)
    {
        EXPECT_FALSE(LoadMesh(WriteFile("bad.obj", c.second), false, mesh, szError)) << c.first;
        EXPECT_FALSE(szError.empty()) << c.first;
    }
    // TempPath makes the folder but not the file, so this is a plain missing file. The message is
    // checked so that this case is told apart from a file that opens but does not parse.
    EXPECT_FALSE(LoadMesh(TempPath("missing.obj"), false, mesh, szError));
    EXPECT_NE(szError.find("cannot open"), std::string::npos);
    EXPECT_FALSE(LoadMesh(WriteFile("mesh.stl", "solid\n"), false, mesh, szError));
}

// Framing: every point of the bounding sphere lies inside the window, the
// centre projects to the window's centre, and unprojecting inverts projecting.
TEST(MeshprobeCamera, FramesTheBoundingSphere)
{
    // Places 200 points on a sphere of radius 2 around (1, -3, 0.5). The acos spaces them evenly
    // in height, from 0.995 down to -0.995 of the radius, and the growing angle a winds them round
    // the axis, so all sides of the sphere are tried.
    std::vector<float> vPoints;
    for (int i = 0; i < 200; ++i)
    {
        const float a = 0.7f * i, b = std::acos(1.0f - 2.0f * (i + 0.5f) / 200.0f);
        vPoints.insert(vPoints.end(), {1.0f + 2.0f * std::sin(b) * std::cos(a),
                                       -3.0f + 2.0f * std::sin(b) * std::sin(a), 0.5f + 2.0f * std::cos(b)});
    }
    float c[3], r;
    BoundingSphere(vPoints, c, &r);
    EXPECT_NEAR(c[0], 1.0f, 0.1f); // box centre of a sampled sphere
    EXPECT_NEAR(c[1], -3.0f, 0.1f);
    EXPECT_NEAR(r, 2.0f, 0.1f);
    // A wide, a tall and a square window: the narrower side limits the framing, and it is a
    // different side in the first two.
    const int kSizes[][2] = {{800, 600}, {300, 700}, {64, 64}};
    for (const auto& s : kSizes)
    {
        const CAMERA cam = FrameSphere(c, r, s[0], s[1], 40.0f, 25.0f, 35.0f, 1.02f);
        float w[3], p[3];
        ASSERT_TRUE(ProjectPoint(cam, c, w));
        // The tolerance grows with the window, at a thousandth of its size: 0.8 pixels for a width
        // of 800.
        EXPECT_NEAR(w[0], 0.5f * s[0], 1e-3f * s[0]);
        EXPECT_NEAR(w[1], 0.5f * s[1], 1e-3f * s[1]);
        for (size_t i = 0; i < vPoints.size(); i += 3)
        {
            ASSERT_TRUE(ProjectPoint(cam, &vPoints[i], w));
            // The limits are strict, so a point on the window's edge or on the near or far plane
            // would fail. The margin of 1.02 leaves a little room beyond the sphere.
            EXPECT_GT(w[0], 0.0f);
            EXPECT_LT(w[0], s[0]);
            EXPECT_GT(w[1], 0.0f);
            EXPECT_LT(w[1], s[1]);
            EXPECT_GT(w[2], 0.0f);
            EXPECT_LT(w[2], 1.0f);
            // Takes the window position and depth just computed back to space. This checks that
            // the two functions agree on pixel origin, row direction and depth range.
            UnprojectPoint(cam, w, p);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], vPoints[i + k], 1e-3f);
        }
    }
    // Elevation 90: the view straight down still has a valid up vector.
    const CAMERA top = FrameSphere(c, r, 100, 100, 40.0f, 0.0f, 90.0f, 1.0f);
    // Looking straight down, the view direction is parallel to the z axis. A side vector built
    // from those two would have length zero, and normalising it would put NaN into the matrix.
    for (float m : top.fModelView)
        EXPECT_TRUE(std::isfinite(m));
}

TEST(MeshprobeImage, DivergingMapEndsAndSymmetry)
{
    // The bytes are red, green, blue. Values beyond 1 have to give the end colour and NaN the
    // neutral middle, so neither can produce a colour outside the map.
    unsigned char lo[3], mid[3], hi[3], clip[3], nan[3];
    DivergingColour(-1.0f, lo);
    DivergingColour(0.0f, mid);
    DivergingColour(1.0f, hi);
    DivergingColour(5.0f, clip);
    DivergingColour(std::nanf(""), nan);
    EXPECT_GT(lo[2], lo[0]);                           // blue end
    EXPECT_GT(hi[0], hi[2]);                           // red end
    EXPECT_TRUE(mid[0] == mid[1] && mid[1] == mid[2]); // neutral grey
    EXPECT_EQ(std::memcmp(clip, hi, 3), 0);
    EXPECT_EQ(std::memcmp(nan, mid, 3), 0);
    // Equal brightness steps on both sides: the map is balanced about 0.
    for (float t : {0.25f, 0.5f, 0.75f})
    {
        unsigned char a[3], b[3];
        DivergingColour(-t, a);
        DivergingColour(t, b);
        // Compares the sums of the three channels, at most 765 each. The tolerance of 90 allows
        // the different hues of the two sides but not one clearly darker side.
        EXPECT_NEAR(a[0] + a[1] + a[2], b[0] + b[1] + b[2], 90) << t;
    }
}

// A PNG written and read back holds the same pixels; a write into a missing
// folder fails and leaves no file behind.
TEST(MeshprobeImage, PngRoundTripAndFailedWrite)
{
    // A width of 37 makes rows of 111 bytes, not a multiple of 4, so row padding in the writer
    // would shift the pixels and show up. The three background values differ, which would expose
    // swapped channels.
    const unsigned char bg[3] = {10, 20, 30}, fg[3] = {250, 128, 1};
    IMAGE img(37, 11, bg);
    DrawText(img, 1, 2, "K=-1.5E+03", 1, fg);
    // The last pixel of the image, so an error at the far edge would be seen in the comparison.
    img.Set(36, 10, fg);
    img.Set(99, 99, fg); // outside: ignored
    std::string szError;
    const std::string szPath = TempPath("round.png");
    ASSERT_TRUE(WritePng(img, szPath, szError)) << szError;
    int w = 0, h = 0, n = 0;
    // The final argument asks for three channels whatever the file holds, so the buffer has the
    // layout of vRGB and memcmp can compare them whole.
    unsigned char* p = stbi_load(szPath.c_str(), &w, &h, &n, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 11);
    EXPECT_EQ(std::memcmp(p, img.vRGB.data(), img.vRGB.size()), 0);
    stbi_image_free(p);
    // No ".part" file may remain beside the picture, neither after a success nor after the failure
    // below.
    EXPECT_FALSE(fs::exists(szPath + ".part"));
    // TempPath creates only its own folder, so the nested one does not exist and the write cannot
    // succeed.
    const std::string szBad = TempPath("no/such/folder/x.png");
    EXPECT_FALSE(WritePng(img, szBad, szError));
    EXPECT_FALSE(fs::exists(szBad));
    EXPECT_FALSE(fs::exists(szBad + ".part"));
}

// GetResults' buffers through a layout: kinds split over two targets, rows
// flipped to top-first, coverage from any non-zero channel.
TEST(MeshprobePictures, ExtractFollowsLayoutAndFlipsRows)
{
    OUTPUTLAYOUT layout[OUT_NUM_KINDS] = {};
    layout[OUT_DEPTH] = {true, OUT_DEPTH, 0, {0}, {0}, 1};
    // The first list gives channels and the second targets: x is in channel 3 of target 0, y and z
    // in channels 0 and 1 of target 1. Splitting the normal like this would expose code that takes
    // a kind to be contiguous in one target.
    layout[OUT_NORMAL] = {true, OUT_NORMAL, 0, {3, 0, 1}, {0, 1, 1}, 3};
    const int w = 3, h = 2;
    std::vector<std::vector<float>> vTargets(2, std::vector<float>(w * h * 4, 0.0f));
    // Readback texel (i, row r from the bottom) holds depth 10 r + i and the
    // normal (100 + r, 200 + i, 300); texel (2, 0) is empty (uncovered).
    for (int r = 0; r < h; ++r)
        for (int i = 0; i < w; ++i)
        {
            // Leaves all eight channels of this texel at zero, which is what marks it as
            // uncovered.
            if (r == 0 && i == 2)
                continue;
            float* t0 = &vTargets[0][(r * w + i) * 4];
            float* t1 = &vTargets[1][(r * w + i) * 4];
            t0[0] = 10.0f * r + i;
            t0[3] = 100.0f + r;
            t1[0] = 200.0f + i;
            t1[1] = 300.0f;
        }
    const QUERYFIELD f = ExtractFields(vTargets, layout, w, h, 5, 7);
    EXPECT_EQ(f.iChannels[OUT_NORMAL], 3);
    EXPECT_EQ(f.iChannels[OUT_CURVATURE], 0);
    // Row 0 of the field is readback row 1, so column 1 holds 10 * 1 + 1 = 11. Without the flip it
    // would be 1.
    EXPECT_FLOAT_EQ(f.At(OUT_DEPTH, 1, 0)[0], 11.0f); // top row = readback row 1
    EXPECT_FLOAT_EQ(f.At(OUT_NORMAL, 1, 1)[0], 100.0f);
    EXPECT_FLOAT_EQ(f.At(OUT_NORMAL, 1, 1)[1], 201.0f);
    EXPECT_FLOAT_EQ(f.At(OUT_NORMAL, 1, 1)[2], 300.0f);
    // This is readback texel (0, 0), whose depth is 10 * 0 + 0 = 0. Its normal (100, 200, 300)
    // alone has to mark it as covered.
    EXPECT_TRUE(f.Covered(0, 1)); // depth 0 there, but the normal is not
    EXPECT_FALSE(f.Covered(2, 1));
    const bool bShow[OUT_NUM_KINDS] = {true, false, false, false, false, true};
    // The pixel is passed relative to the region but reported in window coordinates: (1, 1) in a
    // region starting at (5, 7) is pixel (6, 8).
    const std::string s = PixelReport(f, layout, bShow, 1, 1);
    EXPECT_NE(s.find("pixel (6, 8): covered"), std::string::npos) << s;
    EXPECT_NE(s.find("target 1, channel 0 R"), std::string::npos) << s;
}

// The colour range is the chosen quantile of |value| over covered pixels.
TEST(MeshprobePictures, RobustRangeIgnoresOutliersAndUncovered)
{
    QUERYFIELD f;
    f.iWidth = 101;
    f.iHeight = 1;
    f.vCovered.assign(101, 1);
    std::vector<float> v(101);
    // The signs alternate, so the quantile comes out right only if it is taken over absolute
    // values. Of the 101 sorted values, entry 90 is 90, and the huge last value stays beyond the
    // 0.9 quantile.
    for (int i = 0; i < 101; ++i)
        v[i] = (i % 2 ? -1.0f : 1.0f) * i; // |v| = 0 .. 100
    v[100] = 1e9f;
    EXPECT_NEAR(RobustRange(f, v, 0.9f), 90.0f, 1.0f);
    // With no covered pixel there is nothing to take a quantile of, and the range falls back to 1
    // instead of 0.
    f.vCovered.assign(101, 0);
    EXPECT_FLOAT_EQ(RobustRange(f, v, 0.9f), 1.0f);
}

namespace
{
// The field a query of a sphere (centre c, radius R) would give through the
// camera: window depth, outward normal, principal directions (east and
// north) with k1 = k2 = -1 / R, ray-cast per pixel.
QUERYFIELD SphereField(const CAMERA& cam, const float c[3], float R)
{
    QUERYFIELD f;
    f.iWidth = cam.iWidth;
    f.iHeight = cam.iHeight;
    f.vCovered.assign(static_cast<size_t>(f.iWidth) * f.iHeight, 0);
    // The field is laid out as a real query's would be: one channel for depth, three for the
    // normal, and eight for curvature, as two groups of a direction and its value. Kinds not
    // listed keep their default.
    for (int k : {OUT_DEPTH, OUT_NORMAL, OUT_CURVATURE})
    {
        f.iChannels[k] = k == OUT_DEPTH ? 1 : k == OUT_NORMAL ? 3 : 8;
        f.vKinds[k].assign(f.vCovered.size() * f.iChannels[k], 0.0f);
    }
    for (int j = 0; j < f.iHeight; ++j)
        for (int i = 0; i < f.iWidth; ++i)
        {
            // The half pixel aims the ray at the pixel's centre. Unprojecting it at depth 0 and at
            // depth 1 gives a point on the near and on the far plane, and the ray runs from the
            // first to the second.
            float a[3], b[3], w0[3] = {i + 0.5f, j + 0.5f, 0.0f}, w1[3] = {i + 0.5f, j + 0.5f, 1.0f};
            UnprojectPoint(cam, w0, a);
            UnprojectPoint(cam, w1, b);
            float d[3], o[3];
            for (int k = 0; k < 3; ++k)
            {
                d[k] = b[k] - a[k];
                o[k] = a[k] - c[k];
            }
            // Putting the ray o + t d into the sphere's equation gives A t^2 + B t + C = 0. A
            // negative discriminant means the ray misses, and the pixel stays uncovered with zeros
            // in every channel.
            const float A = d[0] * d[0] + d[1] * d[1] + d[2] * d[2], B = 2 * (o[0] * d[0] + o[1] * d[1] + o[2] * d[2]);
            const float C = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - R * R, D = B * B - 4 * A * C;
            if (D < 0)
                continue;
            // The smaller root is the hit nearer to the eye, which is the surface a depth test
            // would keep.
            const float t = (-B - std::sqrt(D)) / (2 * A);
            float p[3], n[3], w[3];
            for (int k = 0; k < 3; ++k)
            {
                p[k] = a[k] + t * d[k];
                // The hit lies at distance R from the centre, so dividing by R already gives unit
                // length.
                n[k] = (p[k] - c[k]) / R;
            }
            ProjectPoint(cam, p, w);
            const size_t q = static_cast<size_t>(j) * f.iWidth + i;
            f.vCovered[q] = 1;
            f.vKinds[OUT_DEPTH][q] = w[2];
            std::copy(n, n + 3, &f.vKinds[OUT_NORMAL][3 * q]);
            const float e = std::sqrt(n[0] * n[0] + n[1] * n[1]);
            // East is horizontal and at right angles to the normal; north is the cross product of
            // normal and east. For n = (1, 0, 0) they are (0, 1, 0) and (0, 0, 1).
            const float east[3] = {-n[1] / e, n[0] / e, 0.0f};
            const float north[3] = {n[1] * east[2] - n[2] * east[1], n[2] * east[0] - n[0] * east[2],
                                    n[0] * east[1] - n[1] * east[0]};
            float* k8 = &f.vKinds[OUT_CURVATURE][8 * q];
            std::copy(east, east + 3, k8);
            // Both curvatures are the same on a sphere, and negative here because the normal
            // points outward: -0.5 for R = 2.
            k8[3] = -1.0f / R;
            std::copy(north, north + 3, k8 + 4);
            k8[7] = -1.0f / R;
        }
    return f;
}
} // namespace

// Pictures of an analytic sphere: a uniform mean curvature gives one colour,
// shading peaks where the normal faces the eye, strokes of both colours are
// drawn on the surface and none off it.
TEST(MeshprobePictures, SpherePictures)
{
    const float c[3] = {0.5f, -1.0f, 2.0f}, R = 2.0f;
    const CAMERA cam = FrameSphere(c, R, 240, 180, 40.0f, 15.0f, 60.0f, 1.1f);
    const QUERYFIELD f = SphereField(cam, c, R);
    const PICTURESTYLE style;
    const std::vector<float> vShade = HeadlightShade(f, cam);
    // Row 90, column 120 is the middle of the 240 x 180 picture, where the camera looks straight
    // at the sphere's centre and the normal faces the eye.
    EXPECT_NEAR(vShade[90 * 240 + 120], 1.0f, 0.01f);
    float r = 0.0f;
    const std::vector<float> vMean = MeanCurvature(f);
    // Passes no shading, so the pixel colours are those of the map itself and can be compared
    // exactly.
    const IMAGE mean = ScalarImage(f, vMean, {}, "MEAN CURVATURE H", style, &r);
    // The mean curvature is -0.5 at every covered pixel, so the range is 0.5. The scaled value is
    // then -0.5 / 0.5 = -1, which is why the middle pixel has to show the map's lower end.
    EXPECT_FLOAT_EQ(r, 0.5f);
    unsigned char lo[3];
    DivergingColour(-1.0f, lo);
    EXPECT_EQ(std::memcmp(mean.At(120, 90), lo, 3), 0);
    EXPECT_EQ(std::memcmp(mean.At(2, 2), style.ucBackground, 3), 0);
    const IMAGE dirs = DirectionsImage(f, cam, vShade, style);
    int iOrange = 0, iCyan = 0, iOff = 0;
    for (int j = 0; j < dirs.iHeight; ++j)
        for (int i = 0; i < dirs.iWidth; ++i)
        {
            const unsigned char* p = dirs.At(i, j);
            // The strokes are told apart by red against blue. A gap of more than 60 keeps the grey
            // shading and softly blended edges out of both counts.
            const bool bOrange = p[0] > p[2] + 60, bCyan = p[2] > p[0] + 60;
            iOrange += bOrange;
            iCyan += bCyan;
            // Strokes have some width and may reach slightly past the outline. A coloured pixel
            // counts as off the surface only if it and the pixels 3 to its left and right are all
            // uncovered; min and max keep those lookups inside the picture.
            iOff += (bOrange || bCyan) && !f.Covered(i, j) && f.Covered(std::min(i + 3, 239), j) == 0 &&
                    f.Covered(std::max(i - 3, 0), j) == 0;
        }
    EXPECT_GT(iOrange, 200);
    EXPECT_GT(iCyan, 200);
    EXPECT_EQ(iOff, 0);
    // Saves the pictures for viewing when the variable names a folder. Nothing is checked here, so
    // a failed write does not fail the test.
    if (const char* szDir = std::getenv("MESHPROBE_TEST_PICTURES"))
    {
        std::string szError;
        WritePng(mean, std::string(szDir) + "/sphere_mean.png", szError);
        WritePng(dirs, std::string(szDir) + "/sphere_dirs.png", szError);
        WritePng(DepthImage(f, style), std::string(szDir) + "/sphere_depth.png", szError);
    }
}
