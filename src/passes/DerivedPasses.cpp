// Derived-attribute sub-passes: one full-screen quad per pass through a
// geometry program, writing one texel per face or per vertex.
#include "gl/PassState.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <GL/glu.h>

namespace
{
const int kMaxSubPassOutputs = 6;

// True when the vertex program's fit fills the tensor maps as well: the
// object has them and the driver draws into iTargets maps at once (the
// vertex program's own outputs and the four tensor maps).
bool TensorsFromVertexPass(const CIntObj& Obj, int iTargets)
{
    if (Obj.m_uTensor2Map == 0 || Obj.m_uCurvatureMap1 == 0 || Obj.m_uCurvatureMap2 == 0)
        return false;
    GLint iDrawBuffers = 0, iAttachments = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &iDrawBuffers);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &iAttachments);
    return iDrawBuffers >= iTargets && iAttachments >= iTargets;
}

// One sampled map of a sub-pass: texture unit u is sampler "s<u>" (pointed
// there when the program was linked).
struct PASSINPUT
{
    int iUnit;
    GLuint uMap;
};

// One uniform the sub-pass sets: stored location and value.
struct PASSUNIFORM
{
    int iLocation;
    int iValue;
};

// Common procedure of every sub-pass. Q: side of the output maps; iCount:
// the elements they hold (the quad covers the rows holding them: texels
// past those rows are no element's and keep what they held);
// pOutputs/iNumOutputs: the maps attached at colour attachments 0 .. 5 (a
// zero map leaves its attachment empty and its draw buffer GL_NONE).
// Leaves framebuffer 0 bound and no program current; the caller restores
// viewport and matrices.
void RunSubPass(GLuint uFramebuffer, int Q, int iCount, const GLuint* pOutputs, int iNumOutputs, GLhandleARB hProgram,
                const PASSUNIFORM* pUniforms, int iNumUniforms, const PASSINPUT* pInputs, int iNumInputs)
{
    // Without a program (never loaded) the pass writes nothing: the
    // fixed-function pipeline would fill the maps with the current colour.
    const int iRows = iCount > 0 && Q > 0 ? (iCount - 1) / Q + 1 : 0;
    if (hProgram == 0 || iRows == 0)
        return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
    glViewport(0, 0, Q, Q);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, Q, 0.0, Q);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    GLenum eBuffers[kMaxSubPassOutputs];
    for (int k = 0; k < iNumOutputs; ++k)
    {
        eBuffers[k] = pOutputs[k] != 0 ? GL_COLOR_ATTACHMENT0_EXT + k : GL_NONE;
        if (pOutputs[k] != 0)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, eBuffers[k], GL_TEXTURE_2D, pOutputs[k], 0);
    }
    if (iNumOutputs == 1)
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    else
        glDrawBuffers(iNumOutputs, eBuffers);

    glUseProgramObjectARB(hProgram);
    for (int k = 0; k < iNumUniforms; ++k)
        glUniform1iARB(pUniforms[k].iLocation, pUniforms[k].iValue);
    for (int k = 0; k < iNumInputs; ++k)
    {
        glActiveTexture(GL_TEXTURE0 + pInputs[k].iUnit);
        glBindTexture(GL_TEXTURE_2D, pInputs[k].uMap);
    }

    // Texture coordinate s runs from 0 to 1 across the side (fQuadSide), t
    // from 1 at row 0 to 0 at row Q.
    const float fQ = static_cast<float>(Q), fTop = static_cast<float>(iRows < Q ? iRows : Q);
    glPolygonMode(GL_FRONT, GL_FILL);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f - fTop / fQ);
    glVertex2f(0.0f, fTop);
    glTexCoord2f(1.0f, 1.0f - fTop / fQ);
    glVertex2f(fQ, fTop);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(fQ, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    glEnd();

    // Detach the outputs so that no map stays bound for rendering while the
    // next pass samples it.
    for (int k = 0; k < iNumOutputs; ++k)
        if (pOutputs[k] != 0)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, eBuffers[k], GL_TEXTURE_2D, 0, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glUseProgramObjectARB(0);
}
} // namespace

void CIntObj::FaceTBNPass()
{
    const CIntManager& mgr = *m_pManager;
    const GLuint outputs[3] = {m_uFaceGeomMaps[0], m_uFaceGeomMaps[1], m_uFaceGeomMaps[2]};
    const PASSUNIFORM uniforms[1] = {{mgr.m_iFaceTBNVtMapSize, m_iVtMapSize}};
    const PASSINPUT inputs[3] = {{0, m_uFaceIndexMap}, {1, m_uPositionMap}, {2, m_uTexCoordMap}};
    RunSubPass(m_uFramebuffer, m_iFaceMapSize, m_iNumTriangles, outputs, 3, mgr.m_hFaceTBN, uniforms, 1, inputs, 3);
}

void CIntObj::DerivedPasses()
{
    const bool* pbOut = m_pManager->m_bOutputs;
    const bool bTensors = pbOut[OUT_TENSOR2] || pbOut[OUT_TENSOR3] || pbOut[OUT_CURVATURE];
    if (m_uFaceIndexMap == 0 || m_uAdjOffsetMap == 0)
        return;
    bool bFilled = false;
    if (pbOut[OUT_TANGENTS])
    {
        FaceTBNPass();
        VertexTBNPass();
        bFilled = TensorsFromVertexPass(*this, 6);
    }
    else if (pbOut[OUT_NORMAL] || bTensors)
    {
        FaceNormalPass();
        VertexNormalPass();
        bFilled = TensorsFromVertexPass(*this, 5);
    }
    if (bTensors && !bFilled)
        Tensor2Pass();
}

void CIntObj::VertexTBNPass()
{
    const CIntManager& mgr = *m_pManager;
    const bool bTensors = TensorsFromVertexPass(*this, 6);
    const GLuint outputs[6] = {m_uNormalMap,     m_uTangentMap,    m_uTensor2Map,
                               m_uCurvatureMap1, m_uCurvatureMap2, m_uTensor3Map};
    const PASSUNIFORM uniforms[3] = {{mgr.m_iVertexTBNAdjFaceMapSize, m_iAdjFaceMapSize},
                                     {mgr.m_iVertexTBNFaceMapSize, m_iFaceMapSize},
                                     {mgr.m_iVertexTBNRingMapSize, m_iRingMapSize}};
    const PASSINPUT inputs[10] = {{0, m_uFaceIndexMap},    {1, m_uPositionMap},     {2, m_uTexCoordMap},
                                  {3, m_uAdjOffsetMap},    {4, m_uAdjFaceMap},      {5, m_uFaceGeomMaps[0]},
                                  {6, m_uFaceGeomMaps[1]}, {7, m_uFaceGeomMaps[2]}, {8, m_uRingMap},
                                  {9, m_uRingRecordMap}};
    RunSubPass(m_uFramebuffer, m_iVtMapSize, m_iNumVertices, outputs, bTensors ? 6 : 2, mgr.m_hVertexTBN, uniforms, 3,
               inputs, 10);
}

void CIntObj::FaceNormalPass()
{
    const CIntManager& mgr = *m_pManager;
    const GLuint outputs[1] = {m_uFaceGeomMaps[0]};
    const PASSUNIFORM uniforms[1] = {{mgr.m_iFaceNVtMapSize, m_iVtMapSize}};
    const PASSINPUT inputs[2] = {{0, m_uFaceIndexMap}, {1, m_uPositionMap}};
    RunSubPass(m_uFramebuffer, m_iFaceMapSize, m_iNumTriangles, outputs, 1, mgr.m_hFaceN, uniforms, 1, inputs, 2);
}

void CIntObj::VertexNormalPass()
{
    const CIntManager& mgr = *m_pManager;
    const bool bTensors = TensorsFromVertexPass(*this, 5);
    const GLuint outputs[5] = {m_uNormalMap, m_uTensor2Map, m_uCurvatureMap1, m_uCurvatureMap2, m_uTensor3Map};
    // The vertex normal program knows the face map side as "g_iVtMapSize".
    const PASSUNIFORM uniforms[3] = {{mgr.m_iVertexNAdjFaceMapSize, m_iAdjFaceMapSize},
                                     {mgr.m_iVertexNVtMapSize, m_iFaceMapSize},
                                     {mgr.m_iVertexNRingMapSize, m_iRingMapSize}};
    const PASSINPUT inputs[7] = {{0, m_uFaceIndexMap},    {1, m_uPositionMap}, {3, m_uAdjOffsetMap}, {4, m_uAdjFaceMap},
                                 {5, m_uFaceGeomMaps[0]}, {8, m_uRingMap},     {9, m_uRingRecordMap}};
    RunSubPass(m_uFramebuffer, m_iVtMapSize, m_iNumVertices, outputs, bTensors ? 5 : 1, mgr.m_hVertexN, uniforms, 3,
               inputs, 7);
}

void CIntObj::Tensor2Pass()
{
    const CIntManager& mgr = *m_pManager;
    // With a third-order map (OUT_TENSOR3 chosen) the same fit fills it too.
    const GLuint outputs[4] = {m_uTensor2Map, m_uCurvatureMap1, m_uCurvatureMap2, m_uTensor3Map};
    const PASSUNIFORM uniforms[3] = {{mgr.m_iTensor2VtMapSize, m_iVtMapSize},
                                     {mgr.m_iTensor2AdjVtMapSize, m_iAdjVtMapSize},
                                     {mgr.m_iTensor2RingMapSize, m_iRingMapSize}};
    const PASSINPUT inputs[6] = {{0, m_uPositionMap}, {1, m_uNormalMap}, {2, m_uAdjOffsetMap},
                                 {3, m_uAdjVtMap},    {8, m_uRingMap},   {9, m_uRingRecordMap}};
    RunSubPass(m_uFramebuffer, m_iVtMapSize, m_iNumVertices, outputs, m_uTensor3Map != 0 ? 4 : 3, mgr.m_hTensor2,
               uniforms, 3, inputs, 6);
}

void CIntObj::Tensor3Pass()
{
    const CIntManager& mgr = *m_pManager;
    const GLuint outputs[1] = {m_uTensor3Map};
    const PASSUNIFORM uniforms[3] = {{mgr.m_iTensor3VtMapSize, m_iVtMapSize},
                                     {mgr.m_iTensor3AdjVtMapSize, m_iAdjVtMapSize},
                                     {mgr.m_iTensor3RingMapSize, m_iRingMapSize}};
    const PASSINPUT inputs[8] = {{0, m_uPositionMap}, {1, m_uNormalMap},     {2, m_uAdjOffsetMap},
                                 {3, m_uAdjVtMap},    {4, m_uCurvatureMap1}, {5, m_uCurvatureMap2},
                                 {8, m_uRingMap},     {9, m_uRingRecordMap}};
    RunSubPass(m_uFramebuffer, m_iVtMapSize, m_iNumVertices, outputs, 1, mgr.m_hTensor3, uniforms, 3, inputs, 8);
}
