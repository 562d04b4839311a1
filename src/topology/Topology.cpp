// Mesh topology encoding: derives (or loads) the face and neighbour lists,
// writes the topology file when asked and makes the four topology maps, whose
// integers are converted to floats on the CPU so every entry reads exactly.
#include "maps/ObjectMaps.h"
#include "surfquery/IntObj.h"
#include "topology/TopologyFile.h"

using sqmaps::MAPDATA;

namespace
{
// Makes the face index, adjacent-face, adjacent-vertex and adjacency offset
// maps in this order. False (none left) when a staging buffer fails.
bool MakeTopologyMaps(CIntObj& O, const sqtopo::TOPOLOGY& T)
{
    const MAPDATA Faces = {nullptr, O.m_pTriangles, 3};
    const MAPDATA FaceEntries = {nullptr, T.pFaceEntries, 1};
    const MAPDATA NbEntries = {nullptr, T.pNbEntries, 1};
    const MAPDATA Records = {nullptr, T.pRecords, 4};
    bool bOk =
        sqmaps::DefineMap(&O.m_uFaceIndexMap, GL_RGB32F_ARB, GL_RGB, 3, O.m_iFaceMapSize, O.m_iNumTriangles, Faces);
    bOk = bOk && sqmaps::DefineMap(&O.m_uAdjFaceMap, GL_ALPHA32F_ARB, GL_ALPHA, 1, O.m_iAdjFaceMapSize,
                                   T.iNumFaceEntries, FaceEntries);
    bOk = bOk && sqmaps::DefineMap(&O.m_uAdjVtMap, GL_ALPHA32F_ARB, GL_ALPHA, 1, O.m_iAdjVtMapSize, T.iNumNbEntries,
                                   NbEntries);
    bOk = bOk &&
          sqmaps::DefineMap(&O.m_uAdjOffsetMap, GL_RGBA32F_ARB, GL_RGBA, 4, O.m_iVtMapSize, T.iNumVertices, Records);
    if (!bOk)
        O.ReleaseTopologyMaps();
    return bOk;
}

// Checks that every map of T fits the driver and the vertex map, writes T
// to szSavePath when given, and makes the four maps with their sizes A and
// V. Returns 0; -1 (no map, A = V = 0).
int InstallTopology(CIntObj& O, const sqtopo::TOPOLOGY& T, const char* szSavePath)
{
    // Every map must fit the driver (the records' map S was checked by
    // SetVertices, the face index map F by SetTriangles).
    const int iMaxSide = sqmaps::MaxMapSide();
    const int iAdjFaceSize = sqmaps::MapSide(T.iNumFaceEntries);
    const int iAdjVtSize = sqmaps::MapSide(T.iNumNbEntries);
    if (iAdjFaceSize > iMaxSide || iAdjVtSize > iMaxSide || O.m_iVtMapSize > iMaxSide || O.m_iFaceMapSize > iMaxSide)
        return -1;
    if (T.iNumVertices > O.m_iVtMapSize * O.m_iVtMapSize)
        return -1; // the vertex count changed since the attribute maps were sized
    if (szSavePath && sqtopo::WriteTopologyFile(szSavePath, T) != sqtopo::TOPO_OK)
        return -1;

    sqgl::CStateBlock backup(sqmaps::kUploadBackup);
    sqmaps::SetUpUpload();
    O.m_iAdjFaceMapSize = iAdjFaceSize;
    O.m_iAdjVtMapSize = iAdjVtSize;
    if (!MakeTopologyMaps(O, T))
    {
        O.m_iAdjFaceMapSize = 0;
        O.m_iAdjVtMapSize = 0;
        return -1;
    }
    return 0;
}

// Releases the topology maps and sets A = V = 0; true when there are
// triangles to encode.
bool ResetTopology(CIntObj& O)
{
    O.ReleaseTopologyMaps();
    O.m_iAdjFaceMapSize = 0;
    O.m_iAdjVtMapSize = 0;
    return O.m_pTriangles != nullptr && O.m_iNumTriangles > 0;
}
} // namespace

int CIntObj::EncodeTopology()
{
    if (!ResetTopology(*this))
        return 0;
    sqtopo::TOPOLOGY T;
    const int iResult =
        m_szTopologyLoadPath
            ? sqtopo::ReadTopologyFile(m_szTopologyLoadPath, m_pTriangles, m_iNumTriangles, m_iNumVertices, &T)
            : sqtopo::DeriveTopology(m_pTriangles, m_iNumTriangles, m_iNumVertices, &T);
    if (iResult != sqtopo::TOPO_OK)
        return -1;
    return InstallTopology(*this, T, m_szTopologySavePath);
}

int CIntObj::DeriveTopologyMaps()
{
    if (!ResetTopology(*this))
        return 0;
    sqtopo::TOPOLOGY T;
    if (sqtopo::DeriveTopology(m_pTriangles, m_iNumTriangles, m_iNumVertices, &T) != sqtopo::TOPO_OK)
        return -1;
    return InstallTopology(*this, T, nullptr);
}

int CIntObj::ReleaseTopologyMaps()
{
    sqmaps::DeleteMap(&m_uFaceIndexMap);
    sqmaps::DeleteMap(&m_uAdjFaceMap);
    sqmaps::DeleteMap(&m_uAdjVtMap);
    sqmaps::DeleteMap(&m_uAdjOffsetMap);
    return 0;
}
