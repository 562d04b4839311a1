// Mesh topology encoding: derives (or loads) the face and neighbour lists,
// writes the topology file when asked and makes the four topology maps, the
// two ring maps and (when the outputs need it) the wide map, whose integers
// are converted to floats on the CPU so every entry reads exactly.
#include "gl/CurrentContext.h"
#include "maps/ObjectMaps.h"
#include "maps/Staleness.h"
#include "surfquery/IntObj.h"
#include "topology/RingLists.h"
#include "topology/TopologyFile.h"
#include "topology/WideMap.h"
#include "util/TextCopy.h"

#include <memory>
#include <new>
#include <string>

using sqmaps::MAPDATA;

namespace
{
// Derives the ring lists of T and makes the ring map (its side by the map
// size rule for the packed texels, stored in O.m_iRingMapSize) and the ring
// record map. False (neither left) when an array cannot be allocated or the
// ring map would not fit the driver.
bool MakeRingMaps(CIntObj& O, const sqtopo::TOPOLOGY& T)
{
    const int n = T.iNumVertices;
    std::unique_ptr<int[]> pTwoRing(new (std::nothrow) int[static_cast<size_t>(n)]);
    std::unique_ptr<int[]> pRings(pTwoRing ? sqtopo::MakeRingLists(T, pTwoRing.get()) : nullptr);
    std::unique_ptr<int[]> pRecords(new (std::nothrow) int[sqtopo::kRingRecordInts * static_cast<size_t>(n)]);
    if (!pRings || !pRecords)
        return false;
    const long long iTexels = sqtopo::RingTexelCount(pRings.get(), n);
    O.m_iRingMapSize = sqmaps::MapSide(iTexels);
    if (O.m_iRingMapSize > sqmaps::MaxMapSide())
        return false;
    sqtopo::PackRingLists(pRings.get(), n, O.m_iRingMapSize, pTwoRing.get(), pRecords.get());
    const MAPDATA Rings = {nullptr, pRings.get(), 4};
    const MAPDATA RingRecords = {nullptr, pRecords.get(), sqtopo::kRingRecordInts};
    if (!sqmaps::DefineMap(&O.m_uRingMap, GL_RGBA32F_ARB, GL_RGBA, 4, O.m_iRingMapSize, static_cast<int>(iTexels),
                           Rings))
        return false;
    if (sqmaps::DefineMap(&O.m_uRingRecordMap, GL_RGBA32F_ARB, GL_RGBA, 4, O.m_iVtMapSize, n, RingRecords))
        return true;
    sqmaps::DeleteMap(&O.m_uRingMap);
    return false;
}

// Makes the face index, adjacent-face, adjacent-vertex and adjacency offset
// maps in this order, then the ring maps, then the wide map when the chosen
// outputs need it. False (none left) when a staging buffer fails.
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
    bOk = bOk && MakeRingMaps(O, T) && (!sqtopo::WideMapNeeded(O) || sqtopo::MakeWideMap(O, T));
    if (!bOk)
        O.ReleaseTopologyMaps();
    return bOk;
}

// Checks that every map of T fits the driver and the vertex map, writes T
// to szSavePath when given, and makes the four maps and the ring maps with
// their sizes A, V and R. Returns 0; -1 (no map, A = V = R = 0).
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
        O.m_iRingMapSize = 0;
        O.m_iWideMapSize = 0;
        return -1;
    }
    return 0;
}

// Releases the topology maps and sets A = V = R = 0; true when there are
// triangles to encode.
bool ResetTopology(CIntObj& O)
{
    O.ReleaseTopologyMaps();
    O.m_iAdjFaceMapSize = 0;
    O.m_iAdjVtMapSize = 0;
    O.m_iRingMapSize = 0;
    O.m_iWideMapSize = 0;
    return O.m_pTriangles != nullptr && O.m_iNumTriangles > 0;
}
} // namespace

int CIntObj::EncodeTopology()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("EncodeTopology");
    if (!ResetTopology(*this))
        return 0;
    const char* szLoad = m_szTopologyLoadPath;
    const char* szSave = m_szTopologySavePath;
    // One file as both paths is a cache: a file that is missing or does not
    // fit this mesh is derived again and written, one that fits is only read.
    const bool bCache = szLoad != nullptr && szSave != nullptr && sqtopo::NameSameFile(szLoad, szSave);
    sqtopo::TOPOLOGY T;
    int iRead = sqtopo::TOPO_MISSING;
    if (szLoad != nullptr)
    {
        iRead = sqtopo::ReadTopologyFile(szLoad, m_pTriangles, m_iNumTriangles, m_iNumVertices, &T);
        if (iRead == sqtopo::TOPO_OK)
            return InstallTopology(*this, T, bCache ? nullptr : szSave);
        if (!bCache || (iRead != sqtopo::TOPO_MISSING && iRead != sqtopo::TOPO_INVALID))
            return -1;
    }
    if (sqtopo::DeriveTopology(m_pTriangles, m_iNumTriangles, m_iNumVertices, &T) != sqtopo::TOPO_OK ||
        InstallTopology(*this, T, szSave) != 0)
        return -1;
    if (iRead == sqtopo::TOPO_INVALID)
    {
        const std::string line =
            std::string("topology file ") + szLoad + ": does not fit this mesh; derived again and written over it";
        sqtext::AppendLine(&m_szBuildLog, line.c_str());
    }
    return 0;
}

int CIntObj::DeriveTopologyMaps()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("DeriveTopologyMaps");
    if (!ResetTopology(*this))
        return 0;
    sqtopo::TOPOLOGY T;
    if (sqtopo::DeriveTopology(m_pTriangles, m_iNumTriangles, m_iNumVertices, &T) != sqtopo::TOPO_OK)
        return -1;
    return InstallTopology(*this, T, nullptr);
}

int CIntObj::ReleaseTopologyMaps()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("ReleaseTopologyMaps");
    sqmaps::MarkStale(*this);
    sqmaps::DeleteMap(&m_uFaceIndexMap);
    sqmaps::DeleteMap(&m_uAdjFaceMap);
    sqmaps::DeleteMap(&m_uAdjVtMap);
    sqmaps::DeleteMap(&m_uAdjOffsetMap);
    sqmaps::DeleteMap(&m_uRingMap);
    sqmaps::DeleteMap(&m_uRingRecordMap);
    sqmaps::DeleteMap(&m_uWideMap);
    return 0;
}
