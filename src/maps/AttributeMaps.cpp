// Object framebuffer and attribute maps: one texel per vertex (or per face)
// in square 32-bit float textures, filled through a zero-padded staging
// chunk so the texels past the data hold zero.
#include "gl/CurrentContext.h"
#include "maps/ObjectMaps.h"
#include "maps/Staleness.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sqmaps
{
namespace
{
// Texels per staging chunk: 1 MiB of RGBA floats.
const int kChunkTexels = 1 << 16;

// Writes elements e0 .. e0 + iNum - 1 of the map into pStage, iChannels
// floats each, zero past the data's iCount elements and past its stride.
void FillChunk(float* pStage, long long e0, int iNum, int iChannels, int iCount, const MAPDATA& Data)
{
    std::memset(pStage, 0, sizeof(float) * static_cast<size_t>(iNum) * static_cast<size_t>(iChannels));
    const int iCopy = std::min(iChannels, Data.iStride);
    const long long iEnd = std::min<long long>(e0 + iNum, iCount);
    for (long long e = e0; e < iEnd; ++e)
    {
        float* pDst = pStage + (e - e0) * iChannels;
        const long long iSrc = e * Data.iStride;
        for (int c = 0; c < iCopy; ++c)
            pDst[c] = Data.pFloats ? Data.pFloats[iSrc + c] : static_cast<float>(Data.pInts[iSrc + c]);
    }
}
} // namespace

bool DefineMap(GLuint* puName, GLenum eInternalFormat, GLenum eFormat, int iChannels, int iSide, int iCount,
               const MAPDATA& Data)
{
    *puName = 0;
    const bool bData = Data.pFloats != nullptr || Data.pInts != nullptr;
    const int iChunkRows = std::max(1, std::min(iSide, kChunkTexels / iSide));
    float* pStage = nullptr;
    if (bData)
    {
        pStage = new (std::nothrow) float[static_cast<size_t>(iChunkRows) * iSide * iChannels];
        if (!pStage)
            return false;
    }
    glGenTextures(1, puName);
    glBindTexture(GL_TEXTURE_2D, *puName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(eInternalFormat), iSide, iSide, 0, eFormat, GL_FLOAT, nullptr);
    for (int iRow = 0; bData && iRow < iSide; iRow += iChunkRows)
    {
        const int iRows = std::min(iChunkRows, iSide - iRow);
        FillChunk(pStage, static_cast<long long>(iRow) * iSide, iRows * iSide, iChannels, iCount, Data);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, iRow, iSide, iRows, eFormat, GL_FLOAT, pStage);
    }
    delete[] pStage;
    return true;
}

void DeleteMap(GLuint* puName)
{
    if (*puName != 0)
        glDeleteTextures(1, puName);
    *puName = 0;
}

} // namespace sqmaps

using sqmaps::DefineMap;
using sqmaps::MAPDATA;

namespace
{
const MAPDATA kNoData = {nullptr, nullptr, 0};

// One per-vertex map of side S: its field, formats and data.
struct VERTEXMAP
{
    GLuint* puName;
    GLenum eInternalFormat;
    GLenum eFormat;
    int iChannels;
    MAPDATA Data;
};

// The maps the chosen outputs decide, all without data (so their
// definition allocates nothing and cannot fail).
void DefineOutputMaps(CIntObj& Obj)
{
    const bool* bOut = Obj.m_pManager->m_bOutputs;
    const bool bSecondOrder = bOut[OUT_CURVATURE] || bOut[OUT_TENSOR2] || bOut[OUT_TENSOR3];
    const int k = std::max(0, std::min(4, Obj.m_pManager->m_iNumDerivedMaps));
    for (int i = 0; i < k; ++i)
        DefineMap(&Obj.m_uFaceGeomMaps[i], GL_RGBA32F_ARB, GL_RGBA, 4, Obj.m_iFaceMapSize, 0, kNoData);
    const VERTEXMAP Maps[] = {
        {bOut[OUT_TANGENTS] ? &Obj.m_uTangentMap : nullptr, GL_RGBA32F_ARB, GL_RGBA, 4, kNoData},
        {bSecondOrder ? &Obj.m_uTensor2Map : nullptr, GL_RGB32F_ARB, GL_RGB, 3, kNoData},
        {bSecondOrder ? &Obj.m_uCurvatureMap1 : nullptr, GL_RGBA32F_ARB, GL_RGBA, 4, kNoData},
        {bSecondOrder ? &Obj.m_uCurvatureMap2 : nullptr, GL_RGBA32F_ARB, GL_RGBA, 4, kNoData},
        {bOut[OUT_TENSOR3] ? &Obj.m_uTensor3Map : nullptr, GL_RGBA32F_ARB, GL_RGBA, 4, kNoData},
    };
    for (const VERTEXMAP& M : Maps)
        if (M.puName)
            DefineMap(M.puName, M.eInternalFormat, M.eFormat, M.iChannels, Obj.m_iVtMapSize, 0, M.Data);
}

void DeleteOutputMaps(CIntObj& Obj)
{
    for (GLuint& uMap : Obj.m_uFaceGeomMaps)
        sqmaps::DeleteMap(&uMap);
    for (GLuint* puMap :
         {&Obj.m_uTangentMap, &Obj.m_uTensor2Map, &Obj.m_uTensor3Map, &Obj.m_uCurvatureMap1, &Obj.m_uCurvatureMap2})
        sqmaps::DeleteMap(puMap);
}
} // namespace

void sqmaps::RemakeOutputMaps(CIntObj& Obj)
{
    sqmaps::MarkStale(Obj);
    if (Obj.m_uPositionMap == 0)
        return;
    sqgl::CStateBlock backup(sqmaps::kUploadBackup);
    sqmaps::SetUpUpload();
    DeleteOutputMaps(Obj);
    DefineOutputMaps(Obj);
}

int CIntObj::CreateAttributeMaps()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("CreateAttributeMaps");
    sqmaps::MarkStale(*this); // the maps start from the application's data
    ReleaseAttributeMaps();   // never leak the names of an earlier call
    sqgl::CStateBlock backup(sqmaps::kUploadBackup);
    sqmaps::SetUpUpload();
    glGenFramebuffersEXT(1, &m_uFramebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_uFramebuffer);

    // The position map has four channels (w = 1 from the upload) so that the
    // encode pass can store into it as an rgba32f image from the vertex
    // stage. The texcoord map holds s in r, t in g and 0 in b.
    const VERTEXMAP Maps[] = {
        {&m_uPositionMap, GL_RGBA32F_ARB, GL_RGB, 3, {m_pPositions, nullptr, 3}},
        {&m_uTexCoordMap, GL_RGB32F_ARB, GL_RGB, 3, {m_pTexCoords, nullptr, 2}},
        {&m_uNormalMap, GL_RGB32F_ARB, GL_RGB, 3, {m_pNormals, nullptr, 3}},
    };
    bool bOk = true;
    for (const VERTEXMAP& M : Maps)
        if (bOk)
            bOk = DefineMap(M.puName, M.eInternalFormat, M.eFormat, M.iChannels, m_iVtMapSize, m_iNumVertices, M.Data);
    if (!bOk)
    {
        ReleaseAttributeMaps();
        return m_pManager->Fail(-1, "CreateAttributeMaps", "a staging buffer could not be allocated", nullptr);
    }
    DefineOutputMaps(*this);
    return 0;
}

int CIntObj::ReleaseAttributeMaps()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("ReleaseAttributeMaps");
    // Every live face geometry map goes, whatever the manager's count is now.
    DeleteOutputMaps(*this);
    for (GLuint* puMap : {&m_uPositionMap, &m_uTexCoordMap, &m_uNormalMap})
        sqmaps::DeleteMap(puMap);
    if (m_uFramebuffer != 0)
        glDeleteFramebuffersEXT(1, &m_uFramebuffer);
    m_uFramebuffer = 0;
    return 0;
}
