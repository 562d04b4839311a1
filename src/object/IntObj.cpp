// Interaction object: construction and destruction, the mesh setters with
// their argument checks, callbacks and switches.
#include "surfquery/IntObj.h"
#include "gl/CurrentContext.h"
#include "maps/ObjectMaps.h"
#include "maps/Staleness.h"
#include "programs/DeformParameters.h"
#include "surfquery/IntManager.h"
#include "topology/TopologyFile.h"
#include "util/PickProjection.h"
#include "util/TextCopy.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Array new copy of iCount elements; null when pSource is null or the
// allocation fails.
template <typename T> T* CopyArray(const T* pSource, long long iCount)
{
    // A null result has two meanings, no source or no memory, so callers compare it with the
    // source to tell a left-out array from a failed copy.
    if (pSource == nullptr)
        return nullptr;
    T* pCopy = new (std::nothrow) T[static_cast<size_t>(iCount)];
    if (pCopy)
        std::memcpy(pCopy, pSource, sizeof(T) * static_cast<size_t>(iCount));
    return pCopy;
}

// Takes ownership of pNew and frees what the field held, so pNew must come from array new or be
// null and must not be the array already in the field.
template <typename T> void Replace(T*& pField, T* pNew)
{
    delete[] pField;
    pField = pNew;
}

// True when a count of elements fits a map: at most 2^24 elements, and a
// side the driver can make.
bool FitsMap(long long iCount)
{
    // The driver's limit is asked from OpenGL, so callers check for a current context first. The
    // side grows in powers of two: 5 elements need side 4, and 2^24 elements need side 4096.
    return iCount > 0 && iCount <= sqtopo::kMaxMapElements && sqmaps::MapSide(iCount) <= sqmaps::MaxMapSide();
}

// The position of the first index of the t triangles that names none of n
// vertices, or -1 when every one fits.
long long FirstIndexOutside(const int* pIndices, int t, int n)
{
    // With n = 0 the very first index is already outside, so triangles given before any vertices
    // are refused at position 0.
    for (long long i = 0; i < 3LL * t; ++i)
        if (pIndices[i] < 0 || pIndices[i] >= n)
            return i;
    return -1;
}

bool TrianglesFit(const int* pIndices, int t, int n)
{
    return FirstIndexOutside(pIndices, t, n) < 0;
}

// Refuses a vertex or triangle count that FitsMap refuses. Returns -1.
int FailCount(CIntObj& Obj, const char* szCall, const char* szWhat)
{
    char szCause[160], szRemedy[64];
    std::snprintf(szCause, sizeof(szCause),
                  "the %s count is not positive, above 2^24 or needs a map larger than the driver's "
                  "GL_MAX_TEXTURE_SIZE",
                  szWhat);
    std::snprintf(szRemedy, sizeof(szRemedy), "pass 1 to 2^24 %ss", szWhat);
    return Obj.m_pManager->Fail(-1, szCall, szCause, szRemedy);
}

// Why the topology of SetTriangles could not be made, from the paths given.
int FailTopology(CIntObj& Obj)
{
    // The paths are cut to 300 characters so that the words after them still fit in the buffer.
    char szCause[400];
    const char* szLoad = Obj.m_szTopologyLoadPath;
    // When one file serves both purposes the failure may have come from reading or writing it, so
    // this case goes first and names both. Otherwise a load path takes precedence over a save path
    // in the message.
    if (szLoad != nullptr && Obj.m_szTopologySavePath != nullptr &&
        sqtopo::NameSameFile(szLoad, Obj.m_szTopologySavePath))
        std::snprintf(szCause, sizeof(szCause),
                      "the topology file \"%.300s\" (save and load path) could not be read or written", szLoad);
    else if (szLoad != nullptr)
        std::snprintf(szCause, sizeof(szCause),
                      "the topology file \"%.300s\" is missing, unreadable or does not fit this mesh",
                      Obj.m_szTopologyLoadPath);
    else if (Obj.m_szTopologySavePath != nullptr)
        std::snprintf(szCause, sizeof(szCause), "the topology could not be derived or written to \"%.300s\"",
                      Obj.m_szTopologySavePath);
    else
        std::snprintf(szCause, sizeof(szCause), "the topology could not be derived");
    return Obj.m_pManager->Fail(-3, "SetTriangles", szCause,
                                "the triangles are stored without topology maps, so no derived output is "
                                "recomputed; check the paths given to CreateObject, or the mesh's size (at most "
                                "2^24 face and neighbour entries)");
}

const char* const kNoMemory = "out of memory";
const char* const kMapsFailed = "the object's attribute maps could not be made (out of memory)";
} // namespace

// Makes no OpenGL objects: every name starts at 0, which the release methods take as nothing to
// delete. The map sides of 1 are below the smallest side MapSide returns, 2, and stand for a mesh
// not yet set. The object owns its path texts and frees them in the destructor.
CIntObj::CIntObj(CIntManager* pManager, const char* szSavePath, const char* szLoadPath)
    : m_pManager(pManager), m_bQueryEnabled(true), m_bPreVSDeform(false), m_bPostVSDeform(false),
      m_bSecondAttribute(false), m_szPreVSDeform(nullptr), m_szPSDeform(nullptr), m_szPostVSDeform(nullptr),
      m_bPSDeform(false), m_iNumVertices(0), m_pPositions(nullptr), m_pTexCoords(nullptr), m_pNormals(nullptr),
      m_iVtMapSize(1), m_iNumTriangles(0), m_pTriangles(nullptr), m_iFaceMapSize(1), m_iAdjFaceMapSize(0),
      m_iAdjVtMapSize(0), m_iUserWord(0), m_pfnEncode(nullptr), m_pfnQuery(nullptr), m_pfnCustom(nullptr),
      m_szTopologySavePath(sqtext::NewTextCopy(szSavePath)),
      m_szTopologyLoadPath(sqtext::NewTextCopy(szLoadPath)), m_fTransform{}, m_uFramebuffer(0), m_uFaceGeomMaps{},
      m_uPositionMap(0), m_uTexCoordMap(0), m_uNormalMap(0), m_uTangentMap(0), m_uTensor2Map(0), m_uTensor3Map(0),
      m_uCurvatureMap1(0), m_uCurvatureMap2(0), m_uFaceIndexMap(0), m_uAdjFaceMap(0), m_uAdjVtMap(0),
      m_uAdjOffsetMap(0), m_hPreDeform(0), m_iPreDeformVtMapSize(0), m_hRender(0),
      m_iRenderVtMapSize(0), m_hGroups{}, m_iGroupVtMapSize{}, m_hSpare(0), m_iSpareVtMapSize(0), m_szBuildLog(nullptr),
      m_szPreVSDeformStore(nullptr), m_hPreDeformStore(0), m_iPreDeformStoreVtMapSize(0), m_iPreDeformStoreImage(0),
      m_pDeformState(nullptr)
{
    // Steps of 5 hit the diagonal entries 0, 5, 10 and 15; the others are zero from the
    // initializer list.
    for (int i = 0; i < 16; i += 5)
        m_fTransform[i] = 1.0f; // identity
}

// Needs the context current and the manager still alive: without a context ReleaseAttributeMaps
// deletes no textures and reports through m_pManager, while the arrays below are freed regardless.
CIntObj::~CIntObj()
{
    ReleasePrograms();
    ReleaseTopologyMaps();
    ReleaseAttributeMaps();
    char** const pTexts[] = {&m_szTopologySavePath, &m_szTopologyLoadPath, &m_szPreVSDeform,      &m_szPSDeform,
                             &m_szPostVSDeform,     &m_szBuildLog,         &m_szPreVSDeformStore, &m_szPreVSDeformText};
    // The cast is needed because Replace deduces T from both arguments, and a bare nullptr has no
    // pointee type to deduce.
    for (char** psz : pTexts)
        Replace(*psz, static_cast<char*>(nullptr));
    Replace(m_pPositions, static_cast<float*>(nullptr));
    Replace(m_pTexCoords, static_cast<float*>(nullptr));
    Replace(m_pNormals, static_cast<float*>(nullptr));
    Replace(m_pTriangles, static_cast<int*>(nullptr));
    sqdeform::ReleaseState(*this);
}

// Results of -1 and -2 leave the old mesh untouched; -3 comes after the new vertices are stored.
// Null texcoords or normals drop the ones stored before.
int CIntObj::SetVertices(const float* pPositions, const float* pTexCoords, const float* pNormals, int n)
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("SetVertices");
    if (pPositions == nullptr)
        return m_pManager->Fail(-1, "SetVertices", "the positions are null", "pass 3 floats per vertex");
    if (!FitsMap(n))
        return FailCount(*this, "SetVertices", "vertex");
    // Copy everything first: a failed allocation changes nothing.
    float* pNewPositions = CopyArray(pPositions, 3LL * n);
    float* pNewTexCoords = CopyArray(pTexCoords, 2LL * n);
    float* pNewNormals = CopyArray(pNormals, 3LL * n);
    // A null copy counts as a failure only where the caller gave a source; the positions were
    // checked above, so theirs must exist.
    if (!pNewPositions || (pTexCoords && !pNewTexCoords) || (pNormals && !pNewNormals))
    {
        delete[] pNewPositions;
        delete[] pNewTexCoords;
        delete[] pNewNormals;
        return m_pManager->Fail(-2, "SetVertices", kNoMemory, nullptr);
    }
    Replace(m_pPositions, pNewPositions);
    Replace(m_pTexCoords, pNewTexCoords);
    Replace(m_pNormals, pNewNormals);
    // Kept before the side is overwritten, to decide below whether the offset map still fits.
    // Going from 200 to 250 vertices stays at side 16, while 300 vertices need side 32.
    const int iOldSide = m_iVtMapSize;
    m_iNumVertices = n;
    m_iVtMapSize = sqmaps::MapSide(n);
    // Must follow the replacements above, since CreateAttributeMaps uploads from the stored arrays
    // at the stored side. It also marks the object stale.
    if (ReleaseAttributeMaps() != 0 || CreateAttributeMaps() != 0)
        return m_pManager->Fail(-3, "SetVertices", kMapsFailed, nullptr);
    if (m_pTriangles == nullptr)
        return 0;
    // The topology describes the stored triangles: it stays valid while they
    // fit the new vertices, but its offset map has the vertex map's side, and
    // vertices that fit them again after a drop need it made again.
    if (!TrianglesFit(m_pTriangles, m_iNumTriangles, n))
    {
        // The triangles themselves stay stored. If they name vertex 99 and n is 50, the topology
        // is dropped here, and a later call with 100 vertices can derive it again.
        ReleaseTopologyMaps();
        m_iAdjFaceMapSize = 0;
        m_iAdjVtMapSize = 0;
        m_iRingMapSize = 0;
        m_iWideMapSize = 0;
    }
    else if ((m_iVtMapSize != iOldSide || m_uAdjOffsetMap == 0) && DeriveTopologyMaps() != 0)
        return m_pManager->Fail(-3, "SetVertices", "the topology maps could not be made again for the new vertices",
                                "call SetTriangles again");
    return 0;
}

// Needs SetVertices first, as the indices are checked against the stored vertex count. Up to the
// replacement of m_pTriangles a failure keeps the old triangles; after it the new ones stay, even
// when the result is -3.
int CIntObj::SetTriangles(const int* pIndices, int t)
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("SetTriangles");
    if (pIndices == nullptr)
        return m_pManager->Fail(-1, "SetTriangles", "the index list is null", "pass 3 vertex indices per triangle");
    if (!FitsMap(t))
        return FailCount(*this, "SetTriangles", "triangle");
    // The position splits into triangle and corner: i = 7 is reported as corner 1 of triangle 2.
    if (const long long i = FirstIndexOutside(pIndices, t, m_iNumVertices); i >= 0)
    {
        char szCause[200];
        std::snprintf(szCause, sizeof(szCause), "corner %lld of triangle %lld names vertex %d, outside 0..%d", i % 3,
                      i / 3, pIndices[i], m_iNumVertices - 1);
        return m_pManager->Fail(-1, "SetTriangles", szCause,
                                "call SetVertices with every vertex first, and index them from 0");
    }
    int* pNewTriangles = CopyArray(pIndices, 3LL * t);
    if (!pNewTriangles)
        return m_pManager->Fail(-2, "SetTriangles", kNoMemory, nullptr);
    Replace(m_pTriangles, pNewTriangles);
    m_iNumTriangles = t;
    // Set before the maps are made, because the face geometry maps take this side.
    m_iFaceMapSize = sqmaps::MapSide(t);
    if (ReleaseAttributeMaps() != 0 || CreateAttributeMaps() != 0)
        return m_pManager->Fail(-3, "SetTriangles", kMapsFailed, nullptr);
    // The order matters: the maps of the former triangles are released before the new topology is
    // encoded.
    if (ReleaseTopologyMaps() != 0 || EncodeTopology() != 0)
        return FailTopology(*this);
    return 0;
}

void CIntObj::SetEncodeCallback(PFNENCODECALLBACK pfnEncode)
{
    // Compared before the assignment, so setting the same callback again does not force the stored
    // positions to be made anew.
    if (pfnEncode != m_pfnEncode)
        sqmaps::MarkStale(*this);
    m_pfnEncode = pfnEncode;
}

void CIntObj::SetQueryCallbacks(PFNQUERYCALLBACK pfnQuery, PFNCUSTOMCALLBACK pfnCustom)
{
    // Unlike the encode callback, changing these two does not mark the stored positions stale.
    m_pfnQuery = pfnQuery;
    m_pfnCustom = pfnCustom;
}

void CIntObj::EnableQuery(bool bEnable)
{
    m_bQueryEnabled = bEnable;
}

void CIntObj::EnablePreVSDeform(bool bEnable)
{
    // Only a real change of the switch marks the object stale; the pixel and post-deformation
    // switches below never do.
    if (bEnable != m_bPreVSDeform)
        sqmaps::MarkStale(*this);
    m_bPreVSDeform = bEnable;
}

void CIntObj::EnablePSDeform(bool bEnable)
{
    m_bPSDeform = bEnable;
}

void CIntObj::EnablePostVSDeform(bool bEnable)
{
    m_bPostVSDeform = bEnable;
}

void CIntObj::SetTransform(const float* pMatrix)
{
    // Null leaves the transform as it was, whereas null in SetModelViewMatrix turns the given
    // matrix off.
    if (pMatrix)
        std::memcpy(m_fTransform, pMatrix, sizeof(m_fTransform));
}

int CIntObj::SetModelViewMatrix(const float* pMatrix)
{
    // A refused matrix returns before anything is written, so the previous one stays in force.
    if (pMatrix != nullptr && !sqpick::IsInvertible(pMatrix))
        return m_pManager->Fail(-1, "SetModelViewMatrix", "an entry is not finite or the matrix is singular",
                                "pass the object's invertible modelview, column-major as glLoadMatrixf takes it");
    m_bModelView = pMatrix != nullptr;
    if (m_bModelView)
        std::memcpy(m_fModelView, pMatrix, sizeof(m_fModelView));
    // Has an effect only when the pre-deformation text reads a built-in modelview or normal
    // matrix. The new matrix is not compared with the old, so passing the same one again still
    // marks such an object stale.
    sqmaps::MarkModelViewChanged(*this);
    return 0;
}

int CIntObj::SetFitScale(float fRadius)
{
    // The finite test is needed besides the sign test, because a NaN compares false with 0 and
    // would pass as a radius.
    if (!std::isfinite(fRadius) || fRadius < 0.0f)
        return m_pManager->Fail(-1, "SetFitScale", "the radius is negative or not finite",
                                "pass a radius in object units, or 0 for the automatic neighbourhood");
    if (fRadius != m_fFitScale)
    {
        // The derived maps are fitted again at the next query, deformed or
        // not, cached or not.
        m_fFitScale = fRadius;
        sqmaps::MarkStale(*this);
    }
    return 0;
}
