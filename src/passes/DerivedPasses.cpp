// Derived-attribute sub-passes: one full-screen quad per pass through a
// geometry program, writing one texel per face or per vertex.
#include "passes/DerivedPasses.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <GL/glu.h>

namespace
{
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

// Common procedure of every sub-pass. Q: side of the output maps;
// pOutputs/iNumOutputs: the maps attached at colour attachments 0, 1, 2.
// Leaves framebuffer 0 bound and no program current; the caller's state
// block gives back viewport, matrices and bindings.
void RunSubPass(GLuint uFramebuffer, int Q, const GLuint* pOutputs, int iNumOutputs, GLhandleARB hProgram,
                const PASSUNIFORM* pUniforms, int iNumUniforms, const PASSINPUT* pInputs, int iNumInputs)
{
    // Without a program (never loaded) the pass writes nothing: the
    // fixed-function pipeline would fill the maps with the current colour.
    // Nor without one of its maps (outputs not chosen): the framebuffer
    // would not be complete.
    if (hProgram == 0 || uFramebuffer == 0)
        return;
    for (int k = 0; k < iNumOutputs; ++k)
        if (pOutputs[k] == 0)
            return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
    glViewport(0, 0, Q, Q);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, Q, 0.0, Q);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    GLenum eBuffers[3];
    for (int k = 0; k < iNumOutputs; ++k)
    {
        eBuffers[k] = GL_COLOR_ATTACHMENT0_EXT + k;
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

    const float fQ = static_cast<float>(Q);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, fQ);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(fQ, fQ);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(fQ, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    glEnd();

    // Detach the outputs so that no map stays bound for rendering while the
    // next pass samples it.
    for (int k = 0; k < iNumOutputs; ++k)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, eBuffers[k], GL_TEXTURE_2D, 0, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glUseProgramObjectARB(0);
}

// A sub-pass called on its own: inside the encode pass's backup and set-up.
void RunOnItsOwn(CIntObj& Obj, void (*pfnPass)(CIntObj&))
{
    sqgl::CStateBlock backup(sqpass::EncodeBackup(sqgl::kMapUnits));
    sqpass::SetUpEncode(sqgl::kMapUnits);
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
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iFaceMapSize, outputs, 3, mgr.m_hFaceTBN, uniforms, 1, inputs, 3);
}

void sqpass::VertexTBN(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[2] = {Obj.m_uNormalMap, Obj.m_uTangentMap};
    const PASSUNIFORM uniforms[2] = {{mgr.m_iVertexTBNAdjFaceMapSize, Obj.m_iAdjFaceMapSize},
                                     {mgr.m_iVertexTBNFaceMapSize, Obj.m_iFaceMapSize}};
    const PASSINPUT inputs[8] = {{0, Obj.m_uFaceIndexMap},    {1, Obj.m_uPositionMap},    {2, Obj.m_uTexCoordMap},
                                 {3, Obj.m_uAdjOffsetMap},    {4, Obj.m_uAdjFaceMap},     {5, Obj.m_uFaceGeomMaps[0]},
                                 {6, Obj.m_uFaceGeomMaps[1]}, {7, Obj.m_uFaceGeomMaps[2]}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, outputs, 2, mgr.m_hVertexTBN, uniforms, 2, inputs, 8);
}

void sqpass::FaceNormal(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[1] = {Obj.m_uFaceGeomMaps[0]};
    const PASSUNIFORM uniforms[1] = {{mgr.m_iFaceNVtMapSize, Obj.m_iVtMapSize}};
    const PASSINPUT inputs[2] = {{0, Obj.m_uFaceIndexMap}, {1, Obj.m_uPositionMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iFaceMapSize, outputs, 1, mgr.m_hFaceN, uniforms, 1, inputs, 2);
}

void sqpass::VertexNormal(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[1] = {Obj.m_uNormalMap};
    // The vertex normal program knows the face map side as "g_iVtMapSize".
    const PASSUNIFORM uniforms[2] = {{mgr.m_iVertexNAdjFaceMapSize, Obj.m_iAdjFaceMapSize},
                                     {mgr.m_iVertexNVtMapSize, Obj.m_iFaceMapSize}};
    const PASSINPUT inputs[5] = {{0, Obj.m_uFaceIndexMap},
                                 {1, Obj.m_uPositionMap},
                                 {3, Obj.m_uAdjOffsetMap},
                                 {4, Obj.m_uAdjFaceMap},
                                 {5, Obj.m_uFaceGeomMaps[0]}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, outputs, 1, mgr.m_hVertexN, uniforms, 2, inputs, 5);
}

void sqpass::Tensor2(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[3] = {Obj.m_uTensor2Map, Obj.m_uCurvatureMap1, Obj.m_uCurvatureMap2};
    const PASSUNIFORM uniforms[2] = {{mgr.m_iTensor2VtMapSize, Obj.m_iVtMapSize},
                                     {mgr.m_iTensor2AdjVtMapSize, Obj.m_iAdjVtMapSize}};
    const PASSINPUT inputs[4] = {
        {0, Obj.m_uPositionMap}, {1, Obj.m_uNormalMap}, {2, Obj.m_uAdjOffsetMap}, {3, Obj.m_uAdjVtMap}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, outputs, 3, mgr.m_hTensor2, uniforms, 2, inputs, 4);
}

void sqpass::Tensor3(CIntObj& Obj)
{
    const CIntManager& mgr = *Obj.m_pManager;
    const GLuint outputs[1] = {Obj.m_uTensor3Map};
    const PASSUNIFORM uniforms[2] = {{mgr.m_iTensor3VtMapSize, Obj.m_iVtMapSize},
                                     {mgr.m_iTensor3AdjVtMapSize, Obj.m_iAdjVtMapSize}};
    const PASSINPUT inputs[6] = {{0, Obj.m_uPositionMap}, {1, Obj.m_uNormalMap},     {2, Obj.m_uAdjOffsetMap},
                                 {3, Obj.m_uAdjVtMap},    {4, Obj.m_uCurvatureMap1}, {5, Obj.m_uCurvatureMap2}};
    RunSubPass(Obj.m_uFramebuffer, Obj.m_iVtMapSize, outputs, 1, mgr.m_hTensor3, uniforms, 2, inputs, 6);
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
