// meshprobe: triangle meshes read from OBJ and PLY files.
#ifndef MESHPROBE_MESH_H
#define MESHPROBE_MESH_H

#include <string>
#include <vector>

/// A triangle mesh as the library takes it: one index per vertex, three per
/// triangle, texture coordinates per vertex (all zero when the file has none).
struct MESH
{
    std::vector<float> vPositions; ///< 3 floats per vertex
    std::vector<float> vTexCoords; ///< 2 floats per vertex
    std::vector<int> vTriangles;   ///< 3 vertex indices per triangle
    bool bHasTexCoords = false;    ///< the file gave texture coordinates
    int iDroppedFaces = 0;         ///< degenerate faces left out (repeated index)

    int NumVertices() const { return static_cast<int>(vPositions.size() / 3); }
    int NumTriangles() const { return static_cast<int>(vTriangles.size() / 3); }
};

/// Reads an OBJ (by tinyobjloader) or a PLY file (ASCII or binary little
/// endian: vertex x y z and optional u v / s t / texture_u texture_v, face
/// index lists), chosen by the file's extension (case-insensitive). Polygons
/// are split into fans. OBJ corners with the same position but different
/// texture coordinates become separate vertices unless bWeld is set, in which
/// case vertices follow the position indices (a closed surface stays closed;
/// each vertex keeps the texture coordinate of its first corner).
/// Faces that repeat a vertex are dropped and counted. Returns true and fills
/// mesh; false with a one-line reason in szError (missing or unparsable file,
/// index out of range, non-finite coordinate, no triangle left).
bool LoadMesh(const std::string& szPath, bool bWeld, MESH& mesh, std::string& szError);

/// Reads a PLY file from memory (the whole file). Contract as LoadMesh.
bool ParsePly(const std::string& szData, MESH& mesh, std::string& szError);

/// Checks indices against the vertex count and coordinates for finiteness,
/// and drops faces that repeat a vertex. Returns false with a reason.
bool ValidateMesh(MESH& mesh, std::string& szError);

#endif
