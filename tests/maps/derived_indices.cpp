// Derived geometry at the top of the index range: vertex indices near 2^24
// (the last texels of a 4096 x 4096 vertex map) and face-list offsets past
// 2^23 give the same values as the same patch of mesh at small indices.
#include "geometry_fixture.h"
#include "meshgen.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using sqtest::MESH;

namespace
{
struct DERIVED
{
    std::vector<float> vNormal, vK1, vK2, vT2;
};

using GeometryIndexTest = GeometryProgramsTest;

// Normal sub-passes (the vertex pass's fit fills the curvature maps too);
// the values of vertices iFirst .. iFirst + iCount - 1 read back.
DERIVED RunPasses(CIntObj* pObj, int iFirst, int iCount)
{
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    pObj->FaceNormalPass();
    pObj->VertexNormalPass();
    const int S = pObj->m_iVtMapSize, n = iFirst + iCount;
    auto slice = [&](GLuint uMap, int iChannels)
    {
        std::vector<float> v = sqtest::ReadMap(uMap, S, iChannels, n);
        return std::vector<float>(v.begin() + static_cast<long>(iFirst) * iChannels, v.end());
    };
    return {slice(pObj->m_uNormalMap, 3), slice(pObj->m_uCurvatureMap1, 4), slice(pObj->m_uCurvatureMap2, 4),
            slice(pObj->m_uTensor2Map, 3)};
}

// Largest difference between the two runs, and how many values differ.
void ExpectSame(const DERIVED& a, const DERIVED& b, const std::string& sCase)
{
    const std::vector<float> DERIVED::*members[] = {&DERIVED::vNormal, &DERIVED::vK1, &DERIVED::vK2, &DERIVED::vT2};
    const char* names[] = {"normal", "curvature 1", "curvature 2", "tensor2"};
    for (int m = 0; m < 4; ++m)
    {
        const std::vector<float>&va = a.*members[m], &vb = b.*members[m];
        ASSERT_EQ(va.size(), vb.size());
        double fWorst = 0.0;
        long lDiffer = 0;
        for (size_t i = 0; i < va.size(); ++i)
        {
            const double d = std::fabs(double(va[i]) - double(vb[i]));
            fWorst = std::max(fWorst, std::isfinite(d) ? d : 1e30);
            if (d > 1e-6 && lDiffer++ < 3)
                std::printf("%s %s value %zu: %g vs %g\n", sCase.c_str(), names[m], i, va[i], vb[i]);
        }
        EXPECT_EQ(lDiffer, 0) << sCase << ", " << names[m] << ": worst difference " << fWorst;
    }
    // The patch has curvature: a run of zeros would compare equal too.
    double fSum = 0.0;
    for (size_t v = 0; v < a.vK1.size() / 4; ++v)
        fSum += std::fabs(a.vK1[4 * v + 3]);
    EXPECT_GT(fSum, 0.0) << sCase;
}

// Fills a map with zeros through the object's framebuffer.
void Clear(GLuint uFramebuffer, GLuint uMap, int iSide)
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, uMap, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glViewport(0, 0, iSide, iSide);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Writes iCount elements of iChannels floats at element iFirst of a map
// of side iSide; the elements lie in one row.
void WriteRow(GLuint uMap, int iSide, int iFirst, int iCount, int iChannels, const float* pData)
{
    glBindTexture(GL_TEXTURE_2D, uMap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, iFirst % iSide, iFirst / iSide, iCount, 1, iChannels == 4 ? GL_RGBA : GL_RGB,
                    GL_FLOAT, pData);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The maps the normal and curvature sub-passes use, for the patch moved to
// the last iCount elements of a 4096 x 4096 vertex map (2^24 vertices, all
// others isolated at the origin).
void UploadAtTop(CIntObj* pObj, const MESH& patch, int iBase)
{
    const int S = 4096, k = patch.NumVertices();
    // Face index map, adjacency lists and face geometry: the patch's, with
    // its vertex indices moved up.
    std::vector<float> vFaces, vNeighbours, vRecords;
    sqtest::BuildTopology(patch, vFaces, vNeighbours, vRecords);
    for (float& f : vNeighbours)
        f += float(iBase);
    sqtest::UploadMesh(pObj, patch);
    // Ring entries moved up; the ring records (texel positions) stay.
    const int R = pObj->m_iRingMapSize;
    std::vector<float> vRing = sqtest::ReadMap(pObj->m_uRingMap, R, 4, R * R);
    for (float& f : vRing)
        f = f >= 0.0f ? f + float(iBase) : f;
    glBindTexture(GL_TEXTURE_2D, pObj->m_uRingMap);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, R, R, GL_RGBA, GL_FLOAT, vRing.data());
    const std::vector<float> vRingRecords = sqtest::ReadMap(pObj->m_uRingRecordMap, pObj->m_iVtMapSize, 4, k);
    // Wide map: its lists moved to the first texels of a map of side S,
    // entries moved up, the records at the patch's elements.
    const int W = pObj->m_iWideMapSize;
    std::vector<float> vWide = sqtest::ReadMap(pObj->m_uWideMap, W, 4, W * W);
    std::vector<float> vWideRecords(vWide.begin(), vWide.begin() + 4 * k);
    vWide.erase(vWide.begin(), vWide.begin() + 4 * k);
    for (float& f : vWide)
        f = f >= 0.0f ? f + float(iBase) : f;
    for (int v = 0; v < k; ++v)
    {
        const int o = static_cast<int>(vWideRecords[4 * v] + W * vWideRecords[4 * v + 1]) - k;
        vWideRecords[4 * v] = float(o % S);
        vWideRecords[4 * v + 1] = float(o / S);
    }
    vWide.resize(static_cast<size_t>(4) * S * ((vWide.size() / 4 + S - 1) / S), -1.0f);
    glDeleteTextures(1, &pObj->m_uWideMap);
    pObj->m_uWideMap = sqtest::MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, nullptr);
    pObj->m_iWideMapSize = S;
    glBindTexture(GL_TEXTURE_2D, pObj->m_uWideMap);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, S, static_cast<int>(vWide.size() / 4 / S), GL_RGBA, GL_FLOAT, vWide.data());
    glBindTexture(GL_TEXTURE_2D, pObj->m_uFaceIndexMap);
    std::vector<float> vTri;
    for (int i : patch.vTri)
        vTri.push_back(float(i + iBase));
    vTri.resize(static_cast<size_t>(3) * pObj->m_iFaceMapSize * pObj->m_iFaceMapSize, 0.0f);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pObj->m_iFaceMapSize, pObj->m_iFaceMapSize, GL_RGB, GL_FLOAT, vTri.data());
    vNeighbours.resize(static_cast<size_t>(pObj->m_iAdjVtMapSize) * pObj->m_iAdjVtMapSize, 0.0f);
    glBindTexture(GL_TEXTURE_2D, pObj->m_uAdjVtMap);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pObj->m_iAdjVtMapSize, pObj->m_iAdjVtMapSize, GL_ALPHA, GL_FLOAT,
                    vNeighbours.data());
    // The per-vertex maps the passes read or write, at the full side.
    GLuint* vertexMaps[] = {&pObj->m_uPositionMap,   &pObj->m_uAdjOffsetMap,  &pObj->m_uNormalMap,
                            &pObj->m_uTensor2Map,    &pObj->m_uCurvatureMap1, &pObj->m_uCurvatureMap2,
                            &pObj->m_uRingRecordMap, &pObj->m_uTexCoordMap,   &pObj->m_uTangentMap,
                            &pObj->m_uTensor3Map};
    for (GLuint* pu : vertexMaps)
    {
        glDeleteTextures(1, pu);
        *pu = 0;
    }
    for (int i = 0; i < 7; ++i)
    {
        *vertexMaps[i] = sqtest::MakeMap(S, GL_RGBA32F_ARB, GL_RGBA, 4, nullptr);
        Clear(pObj->m_uFramebuffer, *vertexMaps[i], S);
    }
    pObj->m_iNumVertices = S * S;
    pObj->m_iVtMapSize = S;
    WriteRow(pObj->m_uPositionMap, S, iBase, k, 3, patch.vPos.data());
    WriteRow(pObj->m_uAdjOffsetMap, S, iBase, k, 4, vRecords.data());
    WriteRow(pObj->m_uRingRecordMap, S, iBase, k, 4, vRingRecords.data());
    WriteRow(pObj->m_uWideMap, S, iBase, k, 4, vWideRecords.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}
} // namespace

// A patch at the last indices of a 4096 x 4096 vertex map (up to 2^24 - 1,
// where odd values are not the nearest float of x + 0.5) and at 0.
TEST_F(GeometryIndexTest, VertexIndicesNearTwoToTheTwentyFour)
{
    const MESH patch = sqtest::MakeJitteredTorus(40, 16, 2.0, 0.5, 0.35, 5u);
    const int k = patch.NumVertices(), iBase = (1 << 24) - k;
    CIntObj bottom(m_pMgr, nullptr, nullptr);
    sqtest::UploadMesh(&bottom, patch);
    const DERIVED dBottom = RunPasses(&bottom, 0, k);
    sqtest::ReleaseMesh(&bottom);

    CIntObj top(m_pMgr, nullptr, nullptr);
    UploadAtTop(&top, patch, iBase);
    const DERIVED dTop = RunPasses(&top, iBase, k);
    sqtest::ReleaseMesh(&top);
    ExpectSame(dBottom, dTop, "vertices " + std::to_string(iBase) + " .. 2^24 - 1");
}

// Face-list offsets past 2^23: 2 800 000 copies of one triangle on three
// vertices of their own come first, so the patch's face lists start at
// 8 400 000 and its face indices at 2 800 000.
TEST_F(GeometryIndexTest, FaceListOffsetsPastTwoToTheTwentyThree)
{
    const MESH patch = sqtest::MakeJitteredTorus(40, 16, 2.0, 0.5, 0.35, 6u);
    const int kCopies = 2800000;
    MESH padded;
    padded.vPos = {10, 0, 0, 11, 0, 0, 10, 1, 0};
    padded.vPos.insert(padded.vPos.end(), patch.vPos.begin(), patch.vPos.end());
    padded.vTri.reserve(3 * static_cast<size_t>(kCopies) + patch.vTri.size());
    for (int f = 0; f < kCopies; ++f)
        padded.vTri.insert(padded.vTri.end(), {0, 1, 2});
    for (int i : patch.vTri)
        padded.vTri.push_back(i + 3);

    CIntObj alone(m_pMgr, nullptr, nullptr);
    sqtest::UploadMesh(&alone, patch);
    const DERIVED dAlone = RunPasses(&alone, 0, patch.NumVertices());
    sqtest::ReleaseMesh(&alone);

    CIntObj after(m_pMgr, nullptr, nullptr);
    sqtest::UploadMesh(&after, padded);
    const DERIVED dAfter = RunPasses(&after, 3, patch.NumVertices());
    sqtest::ReleaseMesh(&after);
    ExpectSame(dAlone, dAfter, "face lists from 8 400 000");
}
