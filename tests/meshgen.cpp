// Test meshes with known geometry and standalone GPU maps for the
// derived-attribute sub-passes.
#include "meshgen.h"

#include "topology/RingLists.h"
#include "topology/WideLists.h"
#include <surfquery/IntObj.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <utility>

namespace sqtest
{
namespace
{
// Narrows to the float storage of `vPos` only here, so generators can compute in double and round
// each coordinate once. The new vertex's index is `NumVertices() - 1` straight after the call,
// which `Midpoint` and `MakeRoundedCube` rely on.
void AddVertex(MESH& m, double x, double y, double z)
{
    m.vPos.push_back(static_cast<float>(x));
    m.vPos.push_back(static_cast<float>(y));
    m.vPos.push_back(static_cast<float>(z));
}

void AddTriangle(MESH& m, int a, int b, int c)
{
    m.vTri.insert(m.vTri.end(), {a, b, c});
}

// Vertex at the normalised midpoint of edge (a, b), made once per edge.
int Midpoint(MESH& m, std::map<std::pair<int, int>, int>& cache, int a, int b)
{
    // The two triangles at an edge walk it in opposite directions, so the key orders the pair: (7,
    // 3) and (3, 7) both look up (3, 7) and share one vertex. Without that the subdivided surface
    // would come apart along every edge.
    auto key = std::make_pair(std::min(a, b), std::max(a, b));
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    double p[3], len = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        p[k] = 0.5 * (double(m.vPos[3 * a + k]) + double(m.vPos[3 * b + k]));
        len += p[k] * p[k];
    }
    len = std::sqrt(len);
    AddVertex(m, p[0] / len, p[1] / len, p[2] / len);
    return cache[key] = m.NumVertices() - 1;
}

// Uniform numbers in [-1, 1) from a fixed linear congruential generator:
// the same sequence on every platform.
struct UNIFORM
{
    unsigned int uState;
    double operator()()
    {
        // Unsigned arithmetic wraps by definition, and that wrap is the generator's modulus.
        uState = uState * 1664525u + 1013904223u;
        // Drops the low 8 bits and scales the other 24: a state whose upper bits are 0 gives -1,
        // 2^23 gives 0, and the largest, 2^24 - 1, gives just under 1.
        return (uState >> 8) / double(1 << 24) * 2.0 - 1.0;
    }
};

// Side of a square map holding n elements: smallest power of two >= 2.
int MapSide(int n)
{
    // 961 elements give side 32 (1024 texels) and 2961 give 64; zero elements still give 2, so a
    // map is never empty. The product is formed in long long because 65536 squared does not fit an
    // int.
    int p = 2;
    while (static_cast<long long>(p) * p < n)
        p *= 2;
    return p;
}

} // namespace

// Makes a square float texture and returns its name, which the caller must delete; the texture
// stays bound to GL_TEXTURE_2D. `iChannels` must agree with `eFormat`, and the data may hold at
// most iSide * iSide * iChannels floats, since it is copied into a buffer of exactly that size.
// With null data the texels are allocated but undefined.
GLuint MakeMap(int iSide, GLenum eInternal, GLenum eFormat, int iChannels, const std::vector<float>* pData)
{
    std::vector<float> vPadded;
    if (pData != nullptr)
    {
        // glTexImage2D reads the whole square, so short data is extended with zeros rather than
        // read past its end.
        vPadded.assign(static_cast<size_t>(iSide) * iSide * iChannels, 0.0f);
        std::copy(pData->begin(), pData->end(), vPadded.begin());
    }
    GLuint u = 0;
    glGenTextures(1, &u);
    glBindTexture(GL_TEXTURE_2D, u);
    // The default minification filter expects mipmaps, and with only level 0 present the texture
    // would be incomplete. Nearest filtering also keeps neighbouring elements from being blended
    // when the map is used as an array.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, eInternal, iSide, iSide, 0, eFormat, GL_FLOAT,
                 pData != nullptr ? vPadded.data() : nullptr);
    return u;
}

// Flattens per-vertex lists into two float arrays plus one record of four per vertex: face offset,
// face count, neighbour offset, neighbour count. For triangles (0,1,2) and (0,2,3), vertex 0 gets
// faces 0, 1 and neighbours 1, 2, 3, hence record (0, 2, 0, 3); vertex 1 follows with (2, 1, 3,
// 2). `vRecords` must come in empty so that vertex v's record starts at 4 * v.
void BuildTopology(const MESH& mesh, std::vector<float>& vFaces, std::vector<float>& vNeighbours,
                   std::vector<float>& vRecords)
{
    const int n = mesh.NumVertices();
    std::vector<std::vector<int>> faces(n), neighbours(n);
    for (int f = 0; f < mesh.NumTriangles(); ++f)
        for (int c = 0; c < 3; ++c)
        {
            int v = mesh.vTri[3 * f + c];
            faces[v].push_back(f);
            // Neighbours are compared with the list as it stood before this triangle, so both
            // other corners are judged against earlier triangles only and not against each other.
            std::vector<int> before = neighbours[v];
            for (int d = 1; d <= 2; ++d)
            {
                int w = mesh.vTri[3 * f + (c + d) % 3];
                if (std::find(before.begin(), before.end(), w) == before.end())
                    neighbours[v].push_back(w);
            }
        }
    for (int v = 0; v < n; ++v)
    {
        // The record is written before the vertex's own entries are appended, because the current
        // array sizes are its offsets. A vertex no triangle uses gets counts of 0 and still takes
        // up a record.
        vRecords.insert(vRecords.end(), {float(vFaces.size()), float(faces[v].size()), float(vNeighbours.size()),
                                         float(neighbours[v].size())});
        for (int f : faces[v])
            vFaces.push_back(float(f));
        for (int w : neighbours[v])
            vNeighbours.push_back(float(w));
    }
}
// Subdivides an icosahedron `iLevels` times, pushing new vertices out to the unit sphere. A level
// turns each triangle into four and adds one vertex per edge, giving 10 * 4^L + 2 vertices: 12 at
// level 0, 42 at level 1 and 40962 at level 6. Triangles run counter-clockwise seen from outside.
MESH MakeIcosphere(int iLevels)
{
    MESH m;
    const double t = (1.0 + std::sqrt(5.0)) / 2.0, s = std::sqrt(1.0 + t * t);
    const double base[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& p : base)
        AddVertex(m, p[0] / s, p[1] / s, p[2] / s);
    m.vTri = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
              3, 9,  4, 3, 4, 2, 3, 2, 6, 3, 6, 8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    for (int l = 0; l < iLevels; ++l)
    {
        // An edge split at this level no longer exists at the next, so the cache need not outlive
        // the level.
        std::map<std::pair<int, int>, int> cache;
        std::vector<int> old;
        // The swap takes the coarse triangles out and leaves `m.vTri` empty for the finer ones.
        // Vertices stay in place, so coarse indices remain valid.
        old.swap(m.vTri);
        for (size_t f = 0; f < old.size(); f += 3)
        {
            int a = old[f], b = old[f + 1], c = old[f + 2];
            int ab = Midpoint(m, cache, a, b), bc = Midpoint(m, cache, b, c), ca = Midpoint(m, cache, c, a);
            // Three corner triangles and the middle one, each listed in the turning direction of
            // (a, b, c), so the orientation survives every level.
            AddTriangle(m, a, ab, ca);
            AddTriangle(m, b, bc, ab);
            AddTriangle(m, c, ca, bc);
            AddTriangle(m, ab, bc, ca);
        }
    }
    return m;
}

// Flat square in z = 0 spanning [-fHalf, fHalf] on both axes, with texture coordinates running
// from 0 to 1 along x and y. It has (k + 1)^2 vertices and 2 * k * k triangles; k must be at least
// 1 because it divides the coordinates.
MESH MakeGrid(int k, float fHalf)
{
    MESH m;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
        {
            const float x = -fHalf + 2.0f * fHalf * i / k, y = -fHalf + 2.0f * fHalf * j / k;
            m.vPos.insert(m.vPos.end(), {x, y, 0.0f});
            m.vUV.insert(m.vUV.end(), {static_cast<float>(i) / k, static_cast<float>(j) / k});
        }
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i)
        {
            // Corners of one cell, row by row: with k = 2 the first cell has a = 0, b = 1, c = 3,
            // d = 4 and yields (0,1,4) and (0,4,3), both counter-clockwise seen from +z.
            const int a = j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
            m.vTri.insert(m.vTri.end(), {a, b, d, a, d, c});
        }
    return m;
}

// Unit sphere from latitude rings with a single vertex at each pole. Vertex 0 is the south pole,
// rings 1 to iRings - 1 follow with `iSegments` vertices each, and the north pole comes last.
// `iRings` must be at least 2 so that a ring exists for the pole fans to meet.
MESH MakeUVSphere(int iSegments, int iRings)
{
    const double kPi = 3.14159265358979323846;
    MESH m;
    AddVertex(m, 0, 0, -1);
    for (int j = 1; j < iRings; ++j)
    {
        double lat = -kPi / 2 + kPi * j / iRings;
        for (int i = 0; i < iSegments; ++i)
        {
            double lon = 2 * kPi * i / iSegments;
            AddVertex(m, std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat));
        }
    }
    AddVertex(m, 0, 0, 1);
    const int north = m.NumVertices() - 1;
    // Maps ring j and segment i to a vertex index. The modulo joins the last segment to the first
    // without duplicate seam vertices.
    auto ring = [&](int j, int i) { return 1 + (j - 1) * iSegments + (i % iSegments); };
    for (int i = 0; i < iSegments; ++i)
    {
        // The southern fan names its ring vertices in the reverse order of the northern one, since
        // outward is down at one pole and up at the other.
        AddTriangle(m, 0, ring(1, i + 1), ring(1, i));
        AddTriangle(m, north, ring(iRings - 1, i), ring(iRings - 1, i + 1));
        for (int j = 1; j + 1 < iRings; ++j)
        {
            AddTriangle(m, ring(j, i), ring(j, i + 1), ring(j + 1, i + 1));
            AddTriangle(m, ring(j, i), ring(j + 1, i + 1), ring(j + 1, i));
        }
    }
    return m;
}

// Torus around the z axis, with `R` the radius of the centre circle and `r` that of the tube.
// Vertex (i, j) is stored at i * iMinor + j, a layout `MakeJitteredTorus` depends on when it
// overwrites positions. Size 200 x 50 gives 10000 vertices and 20000 triangles.
MESH MakeTorus(int iMajor, int iMinor, double R, double r)
{
    const double kPi = 3.14159265358979323846;
    MESH m;
    for (int i = 0; i < iMajor; ++i)
        for (int j = 0; j < iMinor; ++j)
        {
            double th = 2 * kPi * i / iMajor, ph = 2 * kPi * j / iMinor;
            double rho = R + r * std::cos(ph);
            AddVertex(m, rho * std::cos(th), rho * std::sin(th), r * std::sin(ph));
        }
    // Both indices wrap, which closes the surface in both directions with no boundary and no
    // repeated vertices.
    auto id = [&](int i, int j) { return (i % iMajor) * iMinor + (j % iMinor); };
    for (int i = 0; i < iMajor; ++i)
        for (int j = 0; j < iMinor; ++j)
        {
            AddTriangle(m, id(i, j), id(i + 1, j), id(i + 1, j + 1));
            AddTriangle(m, id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    return m;
}

// Moves the vertices of a regular torus within its angle parameters, so they stay on the exact
// surface while the triangles become irregular. `fAmplitude` is a fraction of a cell: at 0.25,
// neighbouring parameters remain at least half a cell apart, whereas from 0.5 upwards they can
// meet or change order.
MESH MakeJitteredTorus(int iMajor, int iMinor, double R, double r, double fAmplitude, unsigned int uSeed)
{
    const double kPi = 3.14159265358979323846;
    MESH m = MakeTorus(iMajor, iMinor, R, r);
    UNIFORM rnd{uSeed};
    for (int i = 0; i < iMajor; ++i)
        for (int j = 0; j < iMinor; ++j)
        {
            double th = 2 * kPi * (i + fAmplitude * rnd()) / iMajor, ph = 2 * kPi * (j + fAmplitude * rnd()) / iMinor;
            double rho = R + r * std::cos(ph);
            const int v = i * iMinor + j;
            m.vPos[3 * v] = static_cast<float>(rho * std::cos(th));
            m.vPos[3 * v + 1] = static_cast<float>(rho * std::sin(th));
            m.vPos[3 * v + 2] = static_cast<float>(r * std::sin(ph));
        }
    return m;
}

// Open cylinder along z from 0 to `fLength`, jittered around and along its surface. `iAlong`
// counts vertex rings, not cells, and must be at least 2 because the spacing divides by iAlong -
// 1.
MESH MakeJitteredCylinder(int iAround, int iAlong, double r, double fLength, double fAmplitude, unsigned int uSeed)
{
    const double kPi = 3.14159265358979323846;
    MESH m;
    UNIFORM rnd{uSeed};
    for (int j = 0; j < iAlong; ++j)
        for (int i = 0; i < iAround; ++i)
        {
            const double th = 2 * kPi * (i + fAmplitude * rnd()) / iAround;
            // The two end rings get no shift along the axis, so the boundaries stay in the planes
            // z = 0 and z = fLength. They also draw one random number per vertex instead of two,
            // so changing this condition changes the whole later sequence.
            const double fAlong = j > 0 && j + 1 < iAlong ? fAmplitude * rnd() : 0.0;
            AddVertex(m, r * std::cos(th), r * std::sin(th), fLength * (j + fAlong) / (iAlong - 1));
        }
    // Only the direction around wraps; the ends stay open, which is why the triangle loop stops
    // one ring early.
    auto id = [&](int i, int j) { return j * iAround + i % iAround; };
    for (int j = 0; j + 1 < iAlong; ++j)
        for (int i = 0; i < iAround; ++i)
        {
            AddTriangle(m, id(i, j), id(i + 1, j), id(i + 1, j + 1));
            AddTriangle(m, id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    return m;
}

// Cube of half width `fHalf` whose edges and corners are rounded with radius `fRho`. A lattice on
// the six faces of the outer cube is projected onto the rounded surface, and lattice points on
// shared edges become one vertex, so the mesh is closed. `fRho` must be positive, or the
// projection has no direction to normalise.
MESH MakeRoundedCube(int iCells, double fHalf, double fRho)
{
    const double kPi = 3.14159265358979323846;
    // `b` is the half width of the flat part and `L` the arc length from a face's centre to the
    // middle of the rounded edge, an eighth of a circle further on.
    const double b = fHalf - fRho, L = b + fRho * kPi / 4;
    // Coordinate on the outer cube of lattice index I: arc length s from
    // the face's centre, straight up to b, then along the quarter circle.
    auto coord = [&](int I)
    {
        const double s = -L + 2 * L * I / iCells, t = std::fabs(s);
        // The tangent turns arc length into the outer-cube position that projects back to the same
        // angle. With fHalf = 1 and fRho = 0.25, b is 0.75; at the last lattice index the angle is
        // pi/4, its tangent 1, and x = 0.75 + 0.25 = 1, the cube's own edge.
        const double x = t <= b ? t : b + fRho * std::tan((t - b) / fRho);
        return s < 0 ? -x : x;
    };
    MESH m;
    std::map<std::tuple<int, int, int>, int> ids;
    auto vertex = [&](const int* I)
    {
        // Keyed by integer lattice indices, so a point reached from two or three faces matches
        // exactly, with no comparison of rounded coordinates.
        auto key = std::make_tuple(I[0], I[1], I[2]);
        auto it = ids.find(key);
        if (it != ids.end())
            return it->second;
        double p[3], c[3], d[3], len = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            p[k] = coord(I[k]);
            // Clamping gives the nearest point of the inner cube of half width b, and the vertex
            // is placed `fRho` away from it along the offset. Beyond a flat part only one axis has
            // an offset, on an edge two, at a corner three: (1, 1, 1) with b = 0.75 and fRho =
            // 0.25 lands at about 0.894 on each axis.
            c[k] = std::max(-b, std::min(b, p[k]));
            d[k] = p[k] - c[k];
            len += d[k] * d[k];
        }
        len = std::sqrt(len);
        AddVertex(m, c[0] + fRho * d[0] / len, c[1] + fRho * d[1] / len, c[2] + fRho * d[2] / len);
        return ids[key] = m.NumVertices() - 1;
    };
    for (int k = 0; k < 3; ++k)
        for (int iSide : {0, iCells})
            for (int i = 0; i < iCells; ++i)
                for (int j = 0; j < iCells; ++j)
                {
                    // Corners (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)
                    // along axes k + 1 and k + 2, whose cross product is
                    // axis k.
                    int q[4];
                    const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                    for (int c = 0; c < 4; ++c)
                    {
                        int I[3];
                        I[k] = iSide;
                        I[(k + 1) % 3] = i + di[c];
                        I[(k + 2) % 3] = j + dj[c];
                        q[c] = vertex(I);
                    }
                    // The corner order turns counter-clockwise about +k, which is outward only on
                    // the far side; on the side at index 0 outward is -k, so the last two corners
                    // of each triangle are exchanged.
                    if (iSide == iCells)
                    {
                        AddTriangle(m, q[0], q[1], q[2]);
                        AddTriangle(m, q[0], q[2], q[3]);
                    }
                    else
                    {
                        AddTriangle(m, q[0], q[2], q[1]);
                        AddTriangle(m, q[0], q[3], q[2]);
                    }
                }
    return m;
}

// Analytic counterpart of `MakeRoundedCube`: writes the unit normal and principal curvatures at
// surface point `p` and returns how many coordinates exceed the flat half width. 1 is a flat face
// (curvatures 0, 0), 2 a cylindrical edge (1/fRho, 0) and 3 a spherical corner (1/fRho twice). A
// point inside the inner cube returns 0 with a zero normal.
int RoundedCubeAt(const double* p, double fHalf, double fRho, double* n, double& k1, double& k2)
{
    const double b = fHalf - fRho;
    double len = 0.0;
    int iPiece = 0;
    for (int k = 0; k < 3; ++k)
    {
        n[k] = p[k] - std::max(-b, std::min(b, p[k]));
        len += n[k] * n[k];
        iPiece += std::fabs(p[k]) > b ? 1 : 0;
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; ++k)
        n[k] = len > 0.0 ? n[k] / len : 0.0;
    k1 = iPiece >= 2 ? 1.0 / fRho : 0.0;
    k2 = iPiece == 3 ? 1.0 / fRho : 0.0;
    return iPiece;
}

// For each vertex, the number of edge steps to the nearest vertex with a different piece number,
// or iMax + 1 if there is none within `iMax`. Along a chain with pieces 1, 1, 1, 2 the results are
// 3, 2, 1, 1. `vPiece` needs one entry per vertex.
std::vector<int> RingsToOtherPiece(const MESH& mesh, const std::vector<int>& vPiece, int iMax)
{
    const int n = mesh.NumVertices();
    std::vector<std::vector<int>> adjacent(n);
    // Both directions are stored for each triangle edge, so an edge shared by two triangles is
    // listed twice. The distance check in the search skips the repeats.
    for (int f = 0; f < mesh.NumTriangles(); ++f)
        for (int c = 0; c < 3; ++c)
            adjacent[mesh.vTri[3 * f + c]].push_back(mesh.vTri[3 * f + (c + 1) % 3]),
                adjacent[mesh.vTri[3 * f + (c + 1) % 3]].push_back(mesh.vTri[3 * f + c]);
    std::vector<int> vRings(n, iMax + 1);
    // Breadth first from every vertex not of piece P, for each piece P.
    for (int iPiece : std::set<int>(vPiece.begin(), vPiece.end()))
    {
        std::vector<int> vDist(n, -1), vFront;
        for (int v = 0; v < n; ++v)
            if (vPiece[v] != iPiece)
                vDist[v] = 0, vFront.push_back(v);
        for (int d = 1; d <= iMax && !vFront.empty(); ++d)
        {
            std::vector<int> vNext;
            for (int v : vFront)
                for (int w : adjacent[v])
                    if (vDist[w] < 0)
                        vDist[w] = d, vNext.push_back(w);
            vFront.swap(vNext);
        }
        // Only vertices of the current piece are written, so each vertex takes its value from the
        // one pass made for its own piece; those not reached keep iMax + 1.
        for (int v = 0; v < n; ++v)
            if (vPiece[v] == iPiece && vDist[v] > 0)
                vRings[v] = vDist[v];
    }
    return vRings;
}

// Samples one edge per triangle, from its first to its second corner, not all three. On strongly
// stretched triangles the result therefore depends on the corner order. A mesh without triangles
// gives 0.
double MeanEdgeLength(const MESH& mesh)
{
    double fEdge = 0.0;
    for (int f = 0; f < mesh.NumTriangles(); ++f)
    {
        const float* a = &mesh.vPos[3 * mesh.vTri[3 * f]];
        const float* b = &mesh.vPos[3 * mesh.vTri[3 * f + 1]];
        fEdge += std::sqrt(
            double((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])));
    }
    return mesh.NumTriangles() > 0 ? fEdge / mesh.NumTriangles() : 0.0;
}

// Shifts each vertex along its normal by a Gaussian amount with standard deviation `fSigma`. All
// normals are accumulated from the original positions before the first vertex moves, so noise on
// one vertex does not tilt the direction used for the next.
void AddNormalNoise(MESH& mesh, double fSigma, unsigned int uSeed)
{
    std::vector<double> vNormal(mesh.vPos.size(), 0.0);
    for (int f = 0; f < mesh.NumTriangles(); ++f)
    {
        const int* t = &mesh.vTri[3 * f];
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k)
        {
            e1[k] = double(mesh.vPos[3 * t[1] + k]) - mesh.vPos[3 * t[0] + k];
            e2[k] = double(mesh.vPos[3 * t[2] + k]) - mesh.vPos[3 * t[0] + k];
        }
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // larger triangles weigh more in the vertex normal.
        const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                vNormal[3 * t[i] + k] += c[k];
    }
    // Box-Muller over a fixed generator: the same noise on every platform.
    std::mt19937 gen(uSeed);
    // The half step keeps the value strictly between 0 and 1, so the logarithm below stays finite.
    // The smallest value, 0.5 / 2^32, limits a shift to about 6.8 standard deviations.
    auto uniform = [&]() { return (gen() + 0.5) / 4294967296.0; };
    const double kTwoPi = 6.283185307179586;
    for (int v = 0; v < mesh.NumVertices(); ++v)
    {
        const double* n = &vNormal[3 * v];
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double g = fSigma * std::sqrt(-2.0 * std::log(uniform())) * std::cos(kTwoPi * uniform());
        // A vertex with a zero normal, such as one no triangle uses, stays where it is. Its random
        // numbers have been drawn already, so it does not alter which draws later vertices
        // receive.
        for (int k = 0; k < 3 && len > 0.0; ++k)
            mesh.vPos[3 * v + k] = static_cast<float>(mesh.vPos[3 * v + k] + g * n[k] / len);
    }
}

// Shifts vertices sideways by at most fFraction times the mean edge length and puts them back on
// the unit sphere. The input must already lie on that sphere, because each position doubles as the
// unit normal. The edge length is measured once, before anything moves.
void JitterOnSphere(MESH& mesh, double fFraction)
{
    const double fEdge = MeanEdgeLength(mesh);
    UNIFORM rnd{12345u};
    for (int v = 0; v < mesh.NumVertices(); ++v)
    {
        double p[3] = {mesh.vPos[3 * v], mesh.vPos[3 * v + 1], mesh.vPos[3 * v + 2]};
        double d[3], len2 = 2.0, dot = 0.0;
        // Draws from the cube until the point falls inside the unit ball, which makes all
        // directions equally likely. The starting value of 2 only forces the first draw.
        while (len2 > 1.0 || len2 == 0.0)
        {
            d[0] = rnd(), d[1] = rnd(), d[2] = rnd();
            len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
        dot = d[0] * p[0] + d[1] * p[1] + d[2] * p[2];
        double q[3], ql = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            // Removing the part along `p` leaves a tangent vector, so the shift runs along the
            // surface.
            d[k] -= dot * p[k];
            q[k] = p[k] + d[k] * fFraction * fEdge;
            ql += q[k] * q[k];
        }
        for (int k = 0; k < 3; ++k)
            mesh.vPos[3 * v + k] = static_cast<float>(q[k] / std::sqrt(ql));
    }
}

// Keeps the triangles whose three corners have z >= 0, with a small tolerance for rounding at the
// equator, which opens a boundary there. All vertices are kept, including those no longer used, so
// indices and per-vertex data still match the source mesh.
MESH KeepUpperHalf(const MESH& mesh)
{
    MESH m;
    m.vPos = mesh.vPos;
    m.vUV = mesh.vUV;
    for (int f = 0; f < mesh.NumTriangles(); ++f)
    {
        bool bKeep = true;
        for (int c = 0; c < 3; ++c)
            bKeep = bKeep && mesh.vPos[3 * mesh.vTri[3 * f + c] + 2] >= -1e-6f;
        if (bKeep)
            AddTriangle(m, mesh.vTri[3 * f], mesh.vTri[3 * f + 1], mesh.vTri[3 * f + 2]);
    }
    return m;
}

// Assigns texture coordinates from `fnUV`, replacing existing ones, and splits vertices where a
// triangle crosses the jump between 1 and 0. Original vertices keep their indices and copies are
// appended, so `NumVertices()` can grow. The coordinates must have period 1, and a triangle must
// span less than half of it.
void SetWrappedUV(MESH& mesh, void (*fnUV)(const double* p, double* uv))
{
    const int n = mesh.NumVertices();
    mesh.vUV.assign(2 * n, 0.0f);
    for (int v = 0; v < n; ++v)
    {
        double p[3] = {mesh.vPos[3 * v], mesh.vPos[3 * v + 1], mesh.vPos[3 * v + 2]}, uv[2];
        fnUV(p, uv);
        mesh.vUV[2 * v] = static_cast<float>(uv[0]);
        mesh.vUV[2 * v + 1] = static_cast<float>(uv[1]);
    }
    // (vertex, shift in u, shift in v) -> split copy
    std::map<std::tuple<int, int, int>, int> copies;
    for (int f = 0; f < mesh.NumTriangles(); ++f)
    {
        float fMax[2] = {-1e30f, -1e30f};
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 2; ++k)
                fMax[k] = std::max(fMax[k], mesh.vUV[2 * mesh.vTri[3 * f + c] + k]);
        for (int c = 0; c < 3; ++c)
        {
            int v = mesh.vTri[3 * f + c];
            int s[2];
            // A corner more than half a period below the triangle's largest value lies across the
            // seam and is raised by 1. For u = 0.98, 0.02, 0.01 the last two become 1.02 and 1.01,
            // so interpolation runs over 0.04 instead of back across the whole texture.
            for (int k = 0; k < 2; ++k)
                s[k] = (fMax[k] - mesh.vUV[2 * v + k] > 0.5f) ? 1 : 0;
            if (s[0] == 0 && s[1] == 0)
                continue;
            // Triangles needing the same shift of the same vertex share one copy, so the surface
            // is cut only along the seam.
            auto key = std::make_tuple(v, s[0], s[1]);
            auto it = copies.find(key);
            if (it == copies.end())
            {
                mesh.vPos.insert(mesh.vPos.end(), {mesh.vPos[3 * v], mesh.vPos[3 * v + 1], mesh.vPos[3 * v + 2]});
                mesh.vUV.insert(mesh.vUV.end(), {mesh.vUV[2 * v] + s[0], mesh.vUV[2 * v + 1] + s[1]});
                it = copies.emplace(key, mesh.NumVertices() - 1).first;
            }
            mesh.vTri[3 * f + c] = it->second;
        }
    }
}

// The ring maps of the mesh, made by the library's ring-list rule.
static void MakeRingMaps(CIntObj* pObj, const MESH& mesh)
{
    const int n = mesh.NumVertices();
    sqtopo::TOPOLOGY T;
    sqtopo::DeriveTopology(mesh.vTri.data(), mesh.NumTriangles(), n, &T);
    std::vector<int> vTwoRing(static_cast<size_t>(n));
    std::unique_ptr<int[]> pRings(sqtopo::MakeRingLists(T, vTwoRing.data()));
    const long long iTexels = sqtopo::RingTexelCount(pRings.get(), n);
    std::vector<int> vRecords(sqtopo::kRingRecordInts * static_cast<size_t>(n));
    // The side has to be known before packing, because `PackRingLists` takes it as an argument.
    pObj->m_iRingMapSize = MapSide(static_cast<int>(iTexels));
    sqtopo::PackRingLists(pRings.get(), n, pObj->m_iRingMapSize, vTwoRing.data(), vRecords.data());
    const std::vector<float> vRing(pRings.get(), pRings.get() + 4 * iTexels);
    const std::vector<float> vRingRecords(vRecords.begin(), vRecords.end());
    pObj->m_uRingMap = MakeMap(pObj->m_iRingMapSize, GL_RGBA32F_ARB, GL_RGBA, 4, &vRing);
    // This map uses the vertex map's side, so `m_iVtMapSize` must be set before this function is
    // called, as `UploadMesh` does.
    pObj->m_uRingRecordMap = MakeMap(pObj->m_iVtMapSize, GL_RGBA32F_ARB, GL_RGBA, 4, &vRingRecords);
    sqtopo::WIDEPLAN plan;
    sqtopo::PlanWideLists(T, &plan);
    pObj->m_iWideMapSize = MapSide(static_cast<int>(plan.iTexels));
    std::unique_ptr<int[]> pWide(sqtopo::MakeWideMap(T, plan, pObj->m_iWideMapSize));
    const std::vector<float> vWide(pWide.get(), pWide.get() + 4 * plan.iTexels);
    pObj->m_uWideMap = MakeMap(pObj->m_iWideMapSize, GL_RGBA32F_ARB, GL_RGBA, 4, &vWide);
}

// Fills the object's counts, map sides and textures directly from the mesh, ready for
// `DerivedPasses` without the usual setters. Output maps are allocated with undefined contents.
// Existing texture names are overwritten rather than deleted, so pair each call with
// `ReleaseMesh`.
void UploadMesh(CIntObj* pObj, const MESH& mesh)
{
    const int n = mesh.NumVertices(), t = mesh.NumTriangles();
    std::vector<float> vFaces, vNeighbours, vRecords;
    BuildTopology(mesh, vFaces, vNeighbours, vRecords);
    pObj->m_iNumVertices = n;
    pObj->m_iNumTriangles = t;
    pObj->m_iVtMapSize = MapSide(n);
    pObj->m_iFaceMapSize = MapSide(t);
    pObj->m_iAdjFaceMapSize = MapSide(static_cast<int>(vFaces.size()));
    pObj->m_iAdjVtMapSize = MapSide(static_cast<int>(vNeighbours.size()));
    const int S = pObj->m_iVtMapSize, F = pObj->m_iFaceMapSize;

    glGenFramebuffersEXT(1, &pObj->m_uFramebuffer);
    for (int k = 0; k < 3; ++k)
        pObj->m_uFaceGeomMaps[k] = MakeMap(F, GL_RGBA32F_ARB, GL_RGBA, 4, nullptr);
    pObj->m_uFaceGeomMaps[3] = 0;
    // Widened to three channels to match the RGB map; the third stays 0, as do all of them when
    // the mesh has no texture coordinates.
    std::vector<float> vUV(3 * static_cast<size_t>(n), 0.0f);
    for (int v = 0; v < n && !mesh.vUV.empty(); ++v)
        vUV[3 * v] = mesh.vUV[2 * v], vUV[3 * v + 1] = mesh.vUV[2 * v + 1];
    // Three-channel data goes into a four-channel texture, and GL sets the absent alpha to 1.
    pObj->m_uPositionMap = MakeMap(S, GL_RGBA32F_ARB, GL_RGB, 3, &mesh.vPos);
    pObj->m_uTexCoordMap = MakeMap(S, GL_RGB32F_ARB, GL_RGB, 3, &vUV);
    pObj->m_uNormalMap = MakeMap(S, GL_RGB32F_ARB, GL_RGB, 3, nullptr);
    pObj->m_uTangentMap = MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, nullptr);
    pObj->m_uTensor2Map = MakeMap(S, GL_RGB32F_ARB, GL_RGB, 3, nullptr);
    pObj->m_uTensor3Map = MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, nullptr);
    pObj->m_uCurvatureMap1 = MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, nullptr);
    pObj->m_uCurvatureMap2 = MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, nullptr);
    // Indices are stored as floats, which represent integers exactly up to 2^24.
    std::vector<float> vTri(mesh.vTri.begin(), mesh.vTri.end());
    pObj->m_uFaceIndexMap = MakeMap(F, GL_RGB32F_ARB, GL_RGB, 3, &vTri);
    pObj->m_uAdjFaceMap = MakeMap(pObj->m_iAdjFaceMapSize, GL_ALPHA32F_ARB, GL_ALPHA, 1, &vFaces);
    pObj->m_uAdjVtMap = MakeMap(pObj->m_iAdjVtMapSize, GL_ALPHA32F_ARB, GL_ALPHA, 1, &vNeighbours);
    pObj->m_uAdjOffsetMap = MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, &vRecords);
    MakeRingMaps(pObj, mesh);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Deletes what `UploadMesh` created and zeroes the names, so a second call does nothing. The
// object itself remains the caller's to delete.
void ReleaseMesh(CIntObj* pObj)
{
    GLuint* maps[] = {&pObj->m_uFaceGeomMaps[0], &pObj->m_uFaceGeomMaps[1], &pObj->m_uFaceGeomMaps[2],
                      &pObj->m_uPositionMap,     &pObj->m_uTexCoordMap,     &pObj->m_uNormalMap,
                      &pObj->m_uTangentMap,      &pObj->m_uTensor2Map,      &pObj->m_uTensor3Map,
                      &pObj->m_uCurvatureMap1,   &pObj->m_uCurvatureMap2,   &pObj->m_uFaceIndexMap,
                      &pObj->m_uAdjFaceMap,      &pObj->m_uAdjVtMap,        &pObj->m_uAdjOffsetMap,
                      &pObj->m_uRingMap,         &pObj->m_uRingRecordMap,   &pObj->m_uWideMap};
    for (GLuint* pu : maps)
    {
        if (*pu != 0)
            glDeleteTextures(1, pu);
        *pu = 0;
    }
    if (pObj->m_uFramebuffer != 0)
        glDeleteFramebuffersEXT(1, &pObj->m_uFramebuffer);
    pObj->m_uFramebuffer = 0;
}

void DrawMesh(const MESH& mesh)
{
    glBegin(GL_TRIANGLES);
    for (int v : mesh.vTri)
    {
        if (!mesh.vUV.empty())
            glMultiTexCoord2fv(GL_TEXTURE0, &mesh.vUV[2 * v]);
        // The vertex index travels as a texture coordinate, which the tests bind as the index
        // input. Both attributes must be set before glVertex3fv, since that call emits the vertex
        // with the current values.
        glMultiTexCoord1f(GL_TEXTURE1, static_cast<float>(v));
        glVertex3fv(&mesh.vPos[3 * v]);
    }
    glEnd();
}

// Reads the whole square and returns the first n elements, so n must not exceed iSide * iSide. Any
// channel count other than 4 is read as RGB, so pass 3 or 4.
std::vector<float> ReadMap(GLuint uMap, int iSide, int iChannels, int n)
{
    std::vector<float> v(static_cast<size_t>(iSide) * iSide * iChannels);
    glBindTexture(GL_TEXTURE_2D, uMap);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, iChannels == 4 ? GL_RGBA : GL_RGB, GL_FLOAT, v.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    v.resize(static_cast<size_t>(n) * iChannels);
    return v;
}

// Overwrites the positions in the existing texture, keeping its name and size; `vPos` may hold at
// most 3 * S * S floats. Topology and derived maps are left alone, so the derived ones describe
// the old shape until they are computed again.
void ReplacePositions(CIntObj* pObj, const std::vector<float>& vPos)
{
    const int S = pObj->m_iVtMapSize;
    std::vector<float> vPadded(static_cast<size_t>(S) * S * 3, 0.0f);
    std::copy(vPos.begin(), vPos.end(), vPadded.begin());
    glBindTexture(GL_TEXTURE_2D, pObj->m_uPositionMap);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, S, S, GL_RGB, GL_FLOAT, vPadded.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}
} // namespace sqtest
