// Test meshes with known geometry (spheres, tori) and standalone GPU maps
// for driving the derived-attribute sub-passes without the object code.
#ifndef SURFQUERY_TESTS_MESHGEN_H
#define SURFQUERY_TESTS_MESHGEN_H

#include <GL/glew.h>

#include <vector>

class CIntObj;

namespace sqtest
{
/// An indexed triangle mesh: 3 floats per position, 2 per texture coordinate
/// (empty when none), 3 vertex indices per triangle, counter-clockwise seen
/// from outside.
struct MESH
{
    std::vector<float> vPos;
    std::vector<float> vUV;
    std::vector<int> vTri;
    int NumVertices() const { return static_cast<int>(vPos.size() / 3); }
    int NumTriangles() const { return static_cast<int>(vTri.size() / 3); }
};

/// Icosphere of radius 1: the icosahedron subdivided iLevels times
/// (10 * 4^iLevels + 2 vertices).
MESH MakeIcosphere(int iLevels);
/// Flat k x k grid of quads over [-fHalf, fHalf]^2 at z = 0: vertex
/// j (k + 1) + i at x = -fHalf + 2 fHalf i / k, y likewise with j, texture
/// coordinate (i / k, j / k); quad a = j (k + 1) + i as the triangles
/// (a, a + 1, a + k + 2) and (a, a + k + 2, a + k + 1), counter-clockwise
/// seen from +z.
MESH MakeGrid(int k, float fHalf);
/// Longitude/latitude sphere of radius 1 with single pole vertices of valence
/// iSegments and iRings - 1 rings of iSegments vertices.
MESH MakeUVSphere(int iSegments, int iRings);
/// Closed torus about the z axis, iMajor x iMinor grid: vertex (i, j) at
/// theta = 2 pi i / iMajor, phi = 2 pi j / iMinor.
MESH MakeTorus(int iMajor, int iMinor, double R, double r);
/// The torus of MakeTorus with every grid point moved in both parameters
/// by a uniform random amount of up to fAmplitude of a cell (deterministic
/// for a seed); every vertex stays on the torus, the connectivity is the
/// grid's.
MESH MakeJitteredTorus(int iMajor, int iMinor, double R, double r, double fAmplitude, unsigned int uSeed);
/// Open cylinder of radius r about the z axis from z = 0 to z = fLength:
/// iAround x iAlong grid points, vertex j * iAround + i in row j (rows 0 and
/// iAlong - 1 are the two boundary rows), each moved by a uniform random
/// amount of up to fAmplitude of a cell around and, off the boundary rows,
/// along the axis (deterministic for a seed); every vertex stays on the
/// cylinder, triangles counter-clockwise seen from outside.
MESH MakeJitteredCylinder(int iAround, int iAlong, double r, double fLength, double fAmplitude, unsigned int uSeed);
/// Rounded cube: the points within fRho of the cube |x|, |y|, |z| <= fHalf -
/// fRho (outer half side fHalf), each face of the outer cube a grid of
/// iCells x iCells cells of equal arc length along both axes (flat part and
/// quarter circle alike), welded along the cube's edges. Flat faces,
/// cylindrical edges of radius fRho, spherical corners.
MESH MakeRoundedCube(int iCells, double fHalf, double fRho);
/// Analytic geometry of the rounded cube at a point p of it: outward unit
/// normal n, principal curvatures k1 >= k2 (positive where convex) and its
/// piece: 1 on a flat face (0, 0), 2 on an edge (1 / fRho, 0), 3 at a corner
/// (1 / fRho, 1 / fRho).
int RoundedCubeAt(const double* p, double fHalf, double fRho, double* n, double& k1, double& k2);
/// For every vertex, the smallest k for which its k-ring holds a vertex of
/// another piece (vPiece per vertex), up to iMax; iMax + 1 when none does.
std::vector<int> RingsToOtherPiece(const MESH& mesh, const std::vector<int>& vPiece, int iMax);
/// Mean length of the triangles' first edges.
double MeanEdgeLength(const MESH& mesh);
/// Moves every vertex along its area-weighted normal by Gaussian noise of
/// standard deviation fSigma (deterministic for a seed).
void AddNormalNoise(MESH& mesh, double fSigma, unsigned int uSeed);
/// Moves every vertex tangentially by up to fFraction of the mean edge
/// length (deterministic) and puts it back on the unit sphere.
void JitterOnSphere(MESH& mesh, double fFraction);
/// Keeps the triangles whose vertices all have z >= 0 (vertices stay).
MESH KeepUpperHalf(const MESH& mesh);
/// Sets texture coordinates from positions through fnUV(p, uv) (both
/// double[3] / double[2]) and splits the vertices of every face that wraps
/// around in u or v (period 1) so each face sees continuous coordinates.
void SetWrappedUV(MESH& mesh, void (*fnUV)(const double* p, double* uv));

/// A new iSide x iSide map in the object code's texture state (nearest,
/// clamped), from pData (iChannels floats per element, padded with zeros)
/// or with no data; left bound.
GLuint MakeMap(int iSide, GLenum eInternal, GLenum eFormat, int iChannels, const std::vector<float>* pData);
/// Face lists, neighbour lists and records (4 floats per vertex) of the
/// object's topology encoding of the mesh.
void BuildTopology(const MESH& mesh, std::vector<float>& vFaces, std::vector<float>& vNeighbours,
                   std::vector<float>& vRecords);

/// Standalone GPU state of one object: sizes and every map the sub-passes
/// read or write, made in the layout of the object code (element i at
/// column i mod P, row i / P; integers as exact floats).
/// Fills pObj's sizes and map names; tangent and tensor maps are made too.
void UploadMesh(CIntObj* pObj, const MESH& mesh);
/// Deletes every map and the framebuffer that UploadMesh made.
void ReleaseMesh(CIntObj* pObj);
/// Reads back the first n elements of an S x S map with iChannels channels
/// (GL_RGB or GL_RGBA).
std::vector<float> ReadMap(GLuint uMap, int iSide, int iChannels, int n);
/// Draws the mesh's triangles in immediate mode: every vertex carries its
/// index in texture set 1 and, when the mesh has them, its texture
/// coordinate in set 0.
void DrawMesh(const MESH& mesh);
/// Rewrites the position map with new positions (3 floats per vertex).
void ReplacePositions(CIntObj* pObj, const std::vector<float>& vPos);
} // namespace sqtest

#endif
