// meshprobe: OBJ and PLY mesh reading, triangulation and validation.
#include "Mesh.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace
{
// Reads an OBJ or PLY file into flat arrays of positions, texture coordinates and triangle
// indices. LoadMesh picks the parser by file extension and passes a successful result to
// ValidateMesh, which rejects bad numbers and indices and drops degenerate triangles. For PLY,
// ParsePlyHeader builds a list of elements, and ReadPlyElement then consumes the body in that same
// order through one shared CPlyReader. Both parsers split polygons with AppendFan and store two
// texture values per vertex, zeros where there are none. Failures travel up as false with a reason
// in szError.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Appends the fan (c0, ci, ci+1) of one polygon.
void AppendFan(const std::vector<int>& vCorners, std::vector<int>& vTriangles)
{
    // A polygon of n corners gives n - 2 triangles with the same winding: corners 4, 5, 6, 7
    // become (4, 5, 6) and (4, 6, 7). Fewer than three corners give none.
    for (size_t i = 1; i + 1 < vCorners.size(); ++i)
    {
        vTriangles.push_back(vCorners[0]);
        vTriangles.push_back(vCorners[i]);
        vTriangles.push_back(vCorners[i + 1]);
    }
}

bool LoadObj(const std::string& szPath, bool bWeld, MESH& mesh, std::string& szError)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string szWarn, szErr;
    // No material directory: the tool reads geometry only.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &szWarn, &szErr, szPath.c_str(), nullptr, false))
    {
        szError = szErr.empty() ? "cannot parse OBJ file" : szErr;
        // Trailing line breaks are removed because LoadMesh puts this text into a message of its
        // own.
        while (!szError.empty() && (szError.back() == '\n' || szError.back() == '\r'))
            szError.pop_back();
        return false;
    }
    const long iNumPos = static_cast<long>(attrib.vertices.size() / 3);
    const long iNumTex = static_cast<long>(attrib.texcoords.size() / 2);
    // OBJ indexes positions and texture coordinates separately, while the mesh has one index for
    // both. Each distinct pair therefore becomes one vertex, and this map finds the pairs already
    // seen.
    std::map<std::pair<long, long>, int> keyToVertex;
    std::vector<int> vCorners;
    bool bAnyTex = false, bAllTex = true;
    for (const tinyobj::shape_t& shape : shapes)
    {
        size_t iOffset = 0;
        for (unsigned char nCorners : shape.mesh.num_face_vertices)
        {
            vCorners.clear();
            for (unsigned c = 0; c < nCorners; ++c)
            {
                const tinyobj::index_t& idx = shape.mesh.indices[iOffset + c];
                // tinyobj indices count from 0; the message adds 1 to match the numbering in the
                // OBJ file.
                if (idx.vertex_index < 0 || idx.vertex_index >= iNumPos)
                {
                    szError = "face refers to vertex " + std::to_string(idx.vertex_index + 1) + " of " +
                              std::to_string(iNumPos);
                    return false;
                }
                // A corner without a texture coordinate has a negative index, which passes this
                // test and is handled as untextured below.
                if (idx.texcoord_index >= iNumTex)
                {
                    szError = "face refers to texture coordinate " + std::to_string(idx.texcoord_index + 1) + " of " +
                              std::to_string(iNumTex);
                    return false;
                }
                const bool bTex = idx.texcoord_index >= 0;
                bAnyTex = bAnyTex || bTex;
                bAllTex = bAllTex && bTex;
                // Welding replaces the texture index by -1, so corners at one position share a
                // vertex, which keeps the texture coordinate met first. Without it, position 5
                // used with texture coordinates 2 and 7 yields two vertices.
                const std::pair<long, long> key(idx.vertex_index, bWeld ? -1 : idx.texcoord_index);
                auto it = keyToVertex.find(key);
                if (it == keyToVertex.end())
                {
                    // Must run before the position is appended: the vertex count at this moment is
                    // the index of the new vertex.
                    it = keyToVertex.emplace(key, mesh.NumVertices()).first;
                    for (int k = 0; k < 3; ++k)
                        mesh.vPositions.push_back(static_cast<float>(attrib.vertices[3 * idx.vertex_index + k]));
                    for (int k = 0; k < 2; ++k)
                        mesh.vTexCoords.push_back(
                            bTex ? static_cast<float>(attrib.texcoords[2 * idx.texcoord_index + k]) : 0.0f);
                }
                vCorners.push_back(it->second);
            }
            // The indices of all faces lie in one flat array, so the offset moves on by the
            // corners of this face.
            iOffset += nCorners;
            AppendFan(vCorners, mesh.vTriangles);
        }
    }
    // If only some corners have texture coordinates, the padded zeros would pass for real values,
    // so the mesh then counts as untextured.
    mesh.bHasTexCoords = bAnyTex && bAllTex;
    return true;
}

// ---- PLY ------------------------------------------------------------------

enum ePlyType
{
    // PlySize uses these values as table indices, so the order here and in its table must agree.
    PLY_NONE,
    PLY_I8,
    PLY_U8,
    PLY_I16,
    PLY_U16,
    PLY_I32,
    PLY_U32,
    PLY_F32,
    PLY_F64
};

ePlyType PlyType(const std::string& s)
{
    // PLY files use either the C-style names or the sized ones, and both map to the same type.
    static const std::pair<const char*, ePlyType> kNames[] = {
        {"char", PLY_I8},   {"int8", PLY_I8},     {"uchar", PLY_U8},   {"uint8", PLY_U8},
        {"short", PLY_I16}, {"int16", PLY_I16},   {"ushort", PLY_U16}, {"uint16", PLY_U16},
        {"int", PLY_I32},   {"int32", PLY_I32},   {"uint", PLY_U32},   {"uint32", PLY_U32},
        {"float", PLY_F32}, {"float32", PLY_F32}, {"double", PLY_F64}, {"float64", PLY_F64}};
    for (const auto& n : kNames)
        if (s == n.first)
            return n.second;
    return PLY_NONE;
}

size_t PlySize(ePlyType t)
{
    static const size_t kSizes[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    return kSizes[t];
}

struct PLYPROPERTY
{
    std::string szName;
    ePlyType eType = PLY_NONE;  // value type (item type for a list)
    ePlyType eCount = PLY_NONE; // count type of a list, PLY_NONE otherwise
};

struct PLYELEMENT
{
    std::string szName;
    long iCount = 0;
    std::vector<PLYPROPERTY> vProps;
};

// Reads values one by one from the body, ASCII or binary little endian,
// never past its end.
class CPlyReader
{
public:
    CPlyReader(const std::string& szData, size_t iStart, bool bBinary)
        : m_szData(szData), m_iPos(iStart), m_bBinary(bBinary)
    {
    }
    // A double holds every supported type exactly, including 32-bit integers, so one value type
    // serves all callers. ASCII data ignores t.
    bool Read(ePlyType t, double& v) { return m_bBinary ? ReadBinary(t, v) : ReadAscii(v); }

private:
    bool ReadAscii(double& v)
    {
        // Line breaks count as ordinary white space, so a row of an ASCII body may span several
        // lines.
        while (m_iPos < m_szData.size() && std::isspace(static_cast<unsigned char>(m_szData[m_iPos])))
            ++m_iPos;
        size_t iEnd = m_iPos;
        while (iEnd < m_szData.size() && !std::isspace(static_cast<unsigned char>(m_szData[iEnd])))
            ++iEnd;
        // No characters left means the end of the data.
        if (iEnd == m_iPos)
            return false;
        const std::string szToken = m_szData.substr(m_iPos, iEnd - m_iPos);
        m_iPos = iEnd;
        char* pEnd = nullptr;
        v = std::strtod(szToken.c_str(), &pEnd);
        // The whole token has to be a number; 12abc stops at the a and is refused.
        return pEnd != nullptr && *pEnd == '\0';
    }
    bool ReadBinary(ePlyType t, double& v)
    {
        const size_t n = PlySize(t);
        // Compares against the bytes left instead of adding to the position. This relies on m_iPos
        // never exceeding the size, which holds at the start offset and after each read.
        if (m_szData.size() - m_iPos < n)
            return false;
        unsigned char b[8] = {0};
        std::memcpy(b, m_szData.data() + m_iPos, n);
        m_iPos += n;
        uint64_t u = 0;
        // Building the value by shifts gives the same result on a host of either byte order: bytes
        // 01 02 become 0x0201 = 513.
        for (size_t i = 0; i < n; ++i)
            u |= static_cast<uint64_t>(b[i]) << (8 * i);
        switch (t)
        {
        case PLY_I8:
            // Casting to the narrow signed type restores the sign: byte FF is 255 in u and -1
            // here.
            v = static_cast<int8_t>(u);
            break;
        case PLY_U8:
            v = static_cast<uint8_t>(u);
            break;
        case PLY_I16:
            v = static_cast<int16_t>(u);
            break;
        case PLY_U16:
            v = static_cast<uint16_t>(u);
            break;
        case PLY_I32:
            v = static_cast<int32_t>(u);
            break;
        case PLY_U32:
            v = static_cast<uint32_t>(u);
            break;
        case PLY_F32:
        {
            // The low 32 bits are the float's bit pattern, so they are copied as they are; a cast
            // would convert them as an integer.
            uint32_t w = static_cast<uint32_t>(u);
            float f;
            std::memcpy(&f, &w, 4);
            v = f;
            break;
        }
        case PLY_F64:
        {
            double d;
            std::memcpy(&d, &u, 8);
            v = d;
            break;
        }
        default:
            return false;
        }
        return true;
    }
    // Held by reference to avoid copying the file, so the string must outlive the reader.
    const std::string& m_szData;
    size_t m_iPos;
    bool m_bBinary;
};

// Parses the header; iBody receives the offset of the first body byte.
bool ParsePlyHeader(const std::string& szData, std::vector<PLYELEMENT>& vElements, bool& bBinary, size_t& iBody,
                    std::string& szError)
{
    std::istringstream in(szData);
    std::string szLine;
    if (!std::getline(in, szLine) || szLine.compare(0, 3, "ply") != 0)
        return szError = "not a PLY file", false;
    bool bFormat = false;
    while (std::getline(in, szLine))
    {
        // Headers with CR LF line ends leave a CR behind, which would otherwise stick to the last
        // word of the line.
        if (!szLine.empty() && szLine.back() == '\r')
            szLine.pop_back();
        std::istringstream ls(szLine);
        std::string szWord;
        ls >> szWord;
        if (szWord == "format")
        {
            std::string szFormat;
            ls >> szFormat;
            if (szFormat != "ascii" && szFormat != "binary_little_endian")
                return szError = "unsupported PLY format '" + szFormat + "'", false;
            bBinary = szFormat != "ascii";
            bFormat = true;
        }
        else if (szWord == "element")
        {
            PLYELEMENT e;
            if (!(ls >> e.szName >> e.iCount) || e.iCount < 0)
                return szError = "bad PLY element line: " + szLine, false;
            vElements.push_back(e);
        }
        else if (szWord == "property")
        {
            PLYPROPERTY p;
            std::string szType;
            ls >> szType;
            if (szType == "list")
            {
                std::string szCount, szItem;
                ls >> szCount >> szItem;
                p.eCount = PlyType(szCount);
                p.eType = PlyType(szItem);
                // A list length must have an integer type. An unknown item type is caught by the
                // check shared with plain properties below.
                if (p.eCount == PLY_NONE || p.eCount == PLY_F32 || p.eCount == PLY_F64)
                    return szError = "bad PLY list count type: " + szLine, false;
            }
            else
                p.eType = PlyType(szType);
            // A property belongs to the element line before it, so one that precedes the first
            // element is an error.
            if (!(ls >> p.szName) || p.eType == PLY_NONE || vElements.empty())
                return szError = "bad PLY property line: " + szLine, false;
            vElements.back().vProps.push_back(p);
        }
        else if (szWord == "end_header")
        {
            if (!bFormat)
                return szError = "PLY header without format line", false;
            // getline has consumed the line break after end_header, so the position is that of the
            // first body byte. It is negative if the data ended on that line, which means an empty
            // body.
            const std::streamoff iPos = in.tellg();
            iBody = iPos < 0 ? szData.size() : static_cast<size_t>(iPos);
            return true;
        }
        else if (szWord != "comment" && szWord != "obj_info" && !szWord.empty())
            return szError = "unknown PLY header line: " + szLine, false;
    }
    return szError = "PLY header has no end_header", false;
}

int FindProp(const PLYELEMENT& e, std::initializer_list<const char*> names)
{
    // Names are tried in the order given, so an earlier one wins if several are present. List
    // properties are skipped, since they have no single value in a row.
    for (const char* szName : names)
        for (size_t i = 0; i < e.vProps.size(); ++i)
            if (e.vProps[i].eCount == PLY_NONE && e.vProps[i].szName == szName)
                return static_cast<int>(i);
    return -1;
}

// Reads one element's rows; vertices and faces go into mesh.
bool ReadPlyElement(CPlyReader& reader, const PLYELEMENT& e, MESH& mesh, std::string& szError)
{
    const bool bVertex = e.szName == "vertex", bFace = e.szName == "face";
    const int ix = FindProp(e, {"x"}), iy = FindProp(e, {"y"}), iz = FindProp(e, {"z"});
    const int iu = FindProp(e, {"u", "s", "texture_u", "texture_s"});
    const int iv = FindProp(e, {"v", "t", "texture_v", "texture_t"});
    if (bVertex && (ix < 0 || iy < 0 || iz < 0))
        return szError = "PLY vertex element lacks x, y or z", false;
    if (bVertex)
        mesh.bHasTexCoords = iu >= 0 && iv >= 0;
    std::vector<double> vRow(e.vProps.size());
    std::vector<int> vCorners;
    for (long r = 0; r < e.iCount; ++r)
    {
        // Elements other than vertex and face are read too, because the body can only be crossed
        // value by value.
        for (size_t p = 0; p < e.vProps.size(); ++p)
        {
            const PLYPROPERTY& prop = e.vProps[p];
            double v = 0.0;
            if (prop.eCount == PLY_NONE)
            {
                if (!reader.Read(prop.eType, v))
                    return szError = "PLY data ends early or is malformed in element '" + e.szName + "'", false;
                vRow[p] = v;
                continue;
            }
            double n = 0.0;
            // Rejects negative, fractional and NaN lengths, and caps a list at one million entries
            // so that a corrupt length fails here.
            if (!reader.Read(prop.eCount, n) || n < 0 || n > 1e6 || n != std::floor(n))
                return szError = "bad PLY list length in element '" + e.szName + "'", false;
            const bool bIndices = bFace && (prop.szName == "vertex_indices" || prop.szName == "vertex_index");
            vCorners.clear();
            for (long i = 0; i < static_cast<long>(n); ++i)
            {
                if (!reader.Read(prop.eType, v))
                    return szError = "PLY data ends early or is malformed in element '" + e.szName + "'", false;
                if (bIndices)
                {
                    // The negated range test also catches NaN, and the upper bound keeps the cast
                    // to int valid. Whether the vertex exists is checked in ValidateMesh, since
                    // faces may come before vertices in the file.
                    if (!(v >= 0.0 && v < 2147483647.0) || v != std::floor(v))
                        return szError = "PLY face index " + std::to_string(v) + " is not a vertex index", false;
                    vCorners.push_back(static_cast<int>(v));
                }
            }
            if (bIndices)
            {
                if (vCorners.size() < 3)
                    return szError = "PLY face with fewer than 3 vertices", false;
                AppendFan(vCorners, mesh.vTriangles);
            }
        }
        if (bVertex)
        {
            // Stored only after the full row is read, so x, y and z may appear in any order among
            // the properties.
            mesh.vPositions.insert(mesh.vPositions.end(), {static_cast<float>(vRow[ix]), static_cast<float>(vRow[iy]),
                                                           static_cast<float>(vRow[iz])});
            // A missing coordinate is stored as 0 so that vertex i keeps its pair at 2 * i.
            mesh.vTexCoords.push_back(iu >= 0 ? static_cast<float>(vRow[iu]) : 0.0f);
            mesh.vTexCoords.push_back(iv >= 0 ? static_cast<float>(vRow[iv]) : 0.0f);
        }
    }
    return true;
}
} // namespace

bool ParsePly(const std::string& szData, MESH& mesh, std::string& szError)
{
    std::vector<PLYELEMENT> vElements;
    bool bBinary = false;
    size_t iBody = 0;
    if (!ParsePlyHeader(szData, vElements, bBinary, iBody, szError))
        return false;
    CPlyReader reader(szData, iBody, bBinary);
    for (const PLYELEMENT& e : vElements)
        if (!ReadPlyElement(reader, e, mesh, szError))
            return false;
    return true;
}

bool ValidateMesh(MESH& mesh, std::string& szError)
{
    const int n = mesh.NumVertices();
    if (n == 0)
        return szError = "the mesh has no vertices", false;
    for (float f : mesh.vPositions)
        if (!std::isfinite(f))
            return szError = "the mesh has a non-finite vertex coordinate", false;
    for (float& f : mesh.vTexCoords)
        if (!std::isfinite(f))
            return szError = "the mesh has a non-finite texture coordinate", false;
    // Kept triangles go to a new list, so the numbers in error messages still refer to the list
    // before any were dropped. Vertices are not removed, which leaves the indices valid.
    std::vector<int> vKept;
    vKept.reserve(mesh.vTriangles.size());
    for (size_t t = 0; t + 2 < mesh.vTriangles.size(); t += 3)
    {
        const int a = mesh.vTriangles[t], b = mesh.vTriangles[t + 1], c = mesh.vTriangles[t + 2];
        for (int i : {a, b, c})
            if (i < 0 || i >= n)
                return szError = "triangle " + std::to_string(t / 3) + " refers to vertex " + std::to_string(i) +
                                 ", but the mesh has " + std::to_string(n) + " vertices",
                       false;
        // A triangle that names a vertex twice, such as (3, 3, 7), has no area. It is counted and
        // left out, not treated as an error.
        if (a == b || b == c || a == c)
        {
            ++mesh.iDroppedFaces;
            continue;
        }
        vKept.insert(vKept.end(), {a, b, c});
    }
    mesh.vTriangles.swap(vKept);
    // Tested after the filtering, so a mesh made up of degenerate triangles alone fails as well.
    if (mesh.vTriangles.empty())
        return szError = "the mesh has no triangles", false;
    return true;
}

bool LoadMesh(const std::string& szPath, bool bWeld, MESH& mesh, std::string& szError)
{
    mesh = MESH();
    // Binary mode keeps the bytes unchanged, which the offsets into a binary PLY body depend on.
    // For OBJ this only tests that the file opens, as tinyobj reads it by path.
    std::ifstream file(szPath, std::ios::binary);
    if (!file)
        return szError = szPath + ": cannot open file", false;
    // Compares the last four characters in lower case, so .PLY is accepted; a shorter path gives
    // an empty string and ends as an unknown format.
    const std::string szExt = Lower(szPath.size() >= 4 ? szPath.substr(szPath.size() - 4) : "");
    bool bOk = false;
    if (szExt == ".obj")
        bOk = LoadObj(szPath, bWeld, mesh, szError);
    else if (szExt == ".ply")
    {
        std::ostringstream ss;
        ss << file.rdbuf();
        bOk = ParsePly(ss.str(), mesh, szError);
    }
    else
        szError = "unknown mesh format (expected .obj or .ply)";
    if (bOk)
        bOk = ValidateMesh(mesh, szError);
    if (!bOk)
    {
        szError = szPath + ": " + szError;
        // A parser may have filled part of the mesh before it failed, so the caller gets an empty
        // one instead.
        mesh = MESH();
    }
    return bOk;
}
