// Derived-attribute sub-passes: one full-screen quad per pass through a
// geometry program, writing one texel per face or per vertex.
#include "passes/DerivedPasses.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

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

// One uniform the sub-pass sets: stored location and value, an int unless
// bFloat (then fValue).
struct PASSUNIFORM
{
    int iLocation;
    int iValue;
    bool bFloat = false;
    float fValue = 0.0f;
};

// The object's fit radius for the uniform at iLocation.
PASSUNIFORM FitScaleUniform(int iLocation, const CIntObj& Obj)
{
    return {iLocation, 0, true, Obj.m_fFitScale};
}

// The maps a sub-pass writes, attached at colour attachments 0 .. iCount - 1:
// the first iRequired must exist (the pass writes nothing otherwise); a zero
// map after them leaves its attachment empty and its draw buffer GL_NONE.
struct PASSOUTPUTS
{
    const GLuint* pMaps;
    int iCount;
    int iRequired;
};

// Common procedure of every sub-pass. Q: side of the output maps; iCount:
// the elements they hold (the quad covers the rows holding them: texels
// past those rows are no element's and keep what they held). Leaves
// framebuffer 0 bound and no program current; the caller's state block gives
// back viewport, matrices and bindings.
void RunSubPass(GLuint uFramebuffer, int Q, int iCount, const PASSOUTPUTS& Out, GLhandleARB hProgram,
                const PASSUNIFORM* pUniforms, int iNumUniforms, const PASSINPUT* pInputs, int iNumInputs)
{
    // Without a program (never loaded) the pass writes nothing: the
    // fixed-function pipeline would fill the maps with the current colour.
    // Nor without its maps (outputs not chosen): the framebuffer would not
    // be complete.
    const int iRows = iCount > 0 && Q > 0 ? (iCount - 1) / Q + 1 : 0;
    if (hProgram == 0 || uFramebuffer == 0 || iRows == 0)
        return;
    for (int k = 0; k < Out.iRequired; ++k)
        if (Out.pMaps[k] == 0)
            return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
    glViewport(0, 0, Q, Q);
    sqgl::LoadPixelOrtho(Q, Q);

    GLenum eBuffers[kMaxSubPassOutputs];
    for (int k = 0; k < Out.iCount; ++k)
    {
        eBuffers[k] = Out.pMaps[k] != 0 ? GL_COLOR_ATTACHMENT0_EXT + k : GL_NONE;
        if (Out.pMaps[k] != 0)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, eBuffers[k], GL_TEXTURE_2D, Out.pMaps[k], 0);
    }
    if (Out.iCount == 1)
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    else
        glDrawBuffers(Out.iCount, eBuffers);

    glUseProgramObjectARB(hProgram);
    for (int k = 0; k < iNumUniforms; ++k)
        if (pUniforms[k].bFloat)
            glUniform1fARB(pUniforms[k].iLocation, pUniforms[k].fValue);
        else
            glUniform1iARB(pUniforms[k].iLocation, pUniforms[k].iValue);
    for (int k = 0; k < iNumInputs; ++k)
    {
        glActiveTexture(GL_TEXTURE0 + pInputs[k].iUnit);
        glBindTexture(GL_TEXTURE_2D, pInputs[k].uMap);
    }

    // Texture coordinate s runs from 0 to 1 across the side (fQuadSide), t
    // from 1 at row 0 to 0 at row Q.
    const float fQ = static_cast<float>(Q), fTop = static_cast<float>(iRows < Q ? iRows : Q);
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
    for (int k = 0; k < Out.iCount; ++k)
        if (Out.pMaps[k] != 0)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, eBuffers[k], GL_TEXTURE_2D, 0, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glUseProgramObjectARB(0);
}

// A sub-pass called on its own: inside the encode pass's backup and set-up.
template <typename PASS> void RunOnItsOwn(CIntObj& Obj, PASS pfnPass)
{
    sqgl::CStateBlock backup(sqpass::EncodeBackup(sqpass::kDerivedUnits));
    sqpass::SetUpEncode(sqpass::kDerivedUnits);
    pfnPass(Obj);
}
} // namespace

sqgl::BACKUP sqpass::EncodeBackup(int iUnits, unsigned uSkip)
{
    return {(sqgl::KEEP_FRAMEBUFFER | sqgl::KEEP_PROGRAM | sqgl::KEEP_VIEW | sqgl::KEEP_IMAGE_UNIT0 |
             sqgl::KEEP_PIXEL_STORE) &
                ~uSkip,
            GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_POINT_BIT | GL_LINE_BIT |
                GL_LIGHTING_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT,
            0, iUnits};
}

void sqpass::SetUpEncode(int iUnits)
{
    sqgl::SetUpMapWrite();
    sqgl::UseTextureSamplers(0, iUnits);
}

void sqpass::FaceTBN(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[3] = {Obj.m_uFaceGeomMaps[0], Obj.m_uFaceGeomMaps[1], Obj.m_uFaceGeomMaps[2]};
    const PASSUNIFORM uniforms[1] = {{mgr.m_iFaceTBNVtMapSize, Obj.m_iVtMapSize}};
    const PASSINPUT inputs[3] = {{0, Obj.m_uFaceIndexMap}, {1, Obj.m_uPositionMap}, {2, Obj.m_uTexCoordMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iFaceMapSize, Obj.m_iNumTriangles, {outputs, 3, 3}, mgr.m_hFaceTBN, uniforms,
               1, inputs, 3);
}

bool sqpass::VertexTBN(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const bool bTensors = TensorsFromVertexPass(Obj, 6);
    const GLuint outputs[6] = {Obj.m_uNormalMap,     Obj.m_uTangentMap,    Obj.m_uTensor2Map,
                               Obj.m_uCurvatureMap1, Obj.m_uCurvatureMap2, Obj.m_uTensor3Map};
    const PASSUNIFORM uniforms[5] = {{mgr.m_iVertexTBNAdjFaceMapSize, Obj.m_iAdjFaceMapSize},
                                     {mgr.m_iVertexTBNFaceMapSize, Obj.m_iFaceMapSize},
                                     {mgr.m_iVertexTBNRingMapSize, Obj.m_iRingMapSize},
                                     FitScaleUniform(mgr.m_iVertexTBNFitScale, Obj),
                                     {mgr.m_iVertexTBNWideMapSize, Obj.m_iWideMapSize}};
    const PASSINPUT inputs[11] = {{0, Obj.m_uFaceIndexMap},    {1, Obj.m_uPositionMap},     {2, Obj.m_uTexCoordMap},
                                  {3, Obj.m_uAdjOffsetMap},    {4, Obj.m_uAdjFaceMap},      {5, Obj.m_uFaceGeomMaps[0]},
                                  {6, Obj.m_uFaceGeomMaps[1]}, {7, Obj.m_uFaceGeomMaps[2]}, {8, Obj.m_uRingMap},
                                  {9, Obj.m_uRingRecordMap},   {10, Obj.m_uWideMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, Obj.m_iNumVertices, {outputs, bTensors ? 6 : 2, 2},
               mgr.m_hVertexTBN, uniforms, 5, inputs, 11);
    return bTensors;
}

void sqpass::FaceNormal(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[1] = {Obj.m_uFaceGeomMaps[0]};
    const PASSUNIFORM uniforms[1] = {{mgr.m_iFaceNVtMapSize, Obj.m_iVtMapSize}};
    const PASSINPUT inputs[2] = {{0, Obj.m_uFaceIndexMap}, {1, Obj.m_uPositionMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iFaceMapSize, Obj.m_iNumTriangles, {outputs, 1, 1}, mgr.m_hFaceN, uniforms, 1,
               inputs, 2);
}

bool sqpass::VertexNormal(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const bool bTensors = TensorsFromVertexPass(Obj, 5);
    const GLuint outputs[5] = {Obj.m_uNormalMap, Obj.m_uTensor2Map, Obj.m_uCurvatureMap1, Obj.m_uCurvatureMap2,
                               Obj.m_uTensor3Map};
    // The vertex normal program knows the face map side as "g_iVtMapSize".
    const PASSUNIFORM uniforms[5] = {{mgr.m_iVertexNAdjFaceMapSize, Obj.m_iAdjFaceMapSize},
                                     {mgr.m_iVertexNVtMapSize, Obj.m_iFaceMapSize},
                                     {mgr.m_iVertexNRingMapSize, Obj.m_iRingMapSize},
                                     FitScaleUniform(mgr.m_iVertexNFitScale, Obj),
                                     {mgr.m_iVertexNWideMapSize, Obj.m_iWideMapSize}};
    const PASSINPUT inputs[8] = {{0, Obj.m_uFaceIndexMap},  {1, Obj.m_uPositionMap},     {3, Obj.m_uAdjOffsetMap},
                                 {4, Obj.m_uAdjFaceMap},    {5, Obj.m_uFaceGeomMaps[0]}, {8, Obj.m_uRingMap},
                                 {9, Obj.m_uRingRecordMap}, {10, Obj.m_uWideMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, Obj.m_iNumVertices, {outputs, bTensors ? 5 : 1, 1}, mgr.m_hVertexN,
               uniforms, 5, inputs, 8);
    return bTensors;
}

void sqpass::Tensor2(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    // With a third-order map (OUT_TENSOR3 chosen) the same fit fills it too.
    const GLuint outputs[4] = {Obj.m_uTensor2Map, Obj.m_uCurvatureMap1, Obj.m_uCurvatureMap2, Obj.m_uTensor3Map};
    const PASSUNIFORM uniforms[5] = {{mgr.m_iTensor2VtMapSize, Obj.m_iVtMapSize},
                                     {mgr.m_iTensor2AdjVtMapSize, Obj.m_iAdjVtMapSize},
                                     {mgr.m_iTensor2RingMapSize, Obj.m_iRingMapSize},
                                     FitScaleUniform(mgr.m_iTensor2FitScale, Obj),
                                     {mgr.m_iTensor2WideMapSize, Obj.m_iWideMapSize}};
    const PASSINPUT inputs[7] = {{0, Obj.m_uPositionMap}, {1, Obj.m_uNormalMap}, {2, Obj.m_uAdjOffsetMap},
                                 {3, Obj.m_uAdjVtMap},    {8, Obj.m_uRingMap},   {9, Obj.m_uRingRecordMap},
                                 {10, Obj.m_uWideMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, Obj.m_iNumVertices, {outputs, 4, 3}, mgr.m_hTensor2, uniforms, 5,
               inputs, 7);
}

void sqpass::Tensor3(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[1] = {Obj.m_uTensor3Map};
    const PASSUNIFORM uniforms[5] = {{mgr.m_iTensor3VtMapSize, Obj.m_iVtMapSize},
                                     {mgr.m_iTensor3AdjVtMapSize, Obj.m_iAdjVtMapSize},
                                     {mgr.m_iTensor3RingMapSize, Obj.m_iRingMapSize},
                                     FitScaleUniform(mgr.m_iTensor3FitScale, Obj),
                                     {mgr.m_iTensor3WideMapSize, Obj.m_iWideMapSize}};
    const PASSINPUT inputs[9] = {{0, Obj.m_uPositionMap}, {1, Obj.m_uNormalMap},     {2, Obj.m_uAdjOffsetMap},
                                 {3, Obj.m_uAdjVtMap},    {4, Obj.m_uCurvatureMap1}, {5, Obj.m_uCurvatureMap2},
                                 {8, Obj.m_uRingMap},     {9, Obj.m_uRingRecordMap}, {10, Obj.m_uWideMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, Obj.m_iNumVertices, {outputs, 1, 1}, mgr.m_hTensor3, uniforms, 5,
               inputs, 9);
}

void sqpass::Derived(CIntObj& Obj)
{
    const bool* pbOut = Obj.m_pManager->m_bOutputs;
    const bool bTensors = pbOut[OUT_TENSOR2] || pbOut[OUT_TENSOR3] || pbOut[OUT_CURVATURE];
    if (Obj.m_uFaceIndexMap == 0 || Obj.m_uAdjOffsetMap == 0)
        return;
    bool bFilled = false;
    if (pbOut[OUT_TANGENTS])
    {
        FaceTBN(Obj);
        bFilled = VertexTBN(Obj);
    }
    else if (pbOut[OUT_NORMAL] || bTensors)
    {
        FaceNormal(Obj);
        bFilled = VertexNormal(Obj);
    }
    if (bTensors && !bFilled)
        Tensor2(Obj);
}

void CIntObj::DerivedPasses()
{
    RunOnItsOwn(*this, sqpass::Derived);
}

void CIntObj::FaceTBNPass()
{
    RunOnItsOwn(*this, sqpass::FaceTBN);
}

void CIntObj::VertexTBNPass()
{
    RunOnItsOwn(*this, sqpass::VertexTBN);
}

void CIntObj::FaceNormalPass()
{
    RunOnItsOwn(*this, sqpass::FaceNormal);
}

void CIntObj::VertexNormalPass()
{
    RunOnItsOwn(*this, sqpass::VertexNormal);
}

void CIntObj::Tensor2Pass()
{
    RunOnItsOwn(*this, sqpass::Tensor2);
}

void CIntObj::Tensor3Pass()
{
    RunOnItsOwn(*this, sqpass::Tensor3);
}
