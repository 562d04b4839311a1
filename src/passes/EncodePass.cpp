// Encode pass: the pre-deformed positions of an object into its position
// map (stored from the vertex stage where the driver can, else one point per
// vertex), then the derived-attribute sub-passes.
#include "gl/PassState.h"
#include "passes/EncodeStore.h"
#include "programs/DeformParameters.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

namespace
{
// Every group of state the pass and its sub-passes change, so that the
// query pass after it sees the caller's culling, polygon mode and tests.
const GLbitfield kEncodeAttribBits = GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT |
                                     GL_POINT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT;
} // namespace

int CIntObj::EncodePass()
{
    if (!m_bPreVSDeform)
        return 0;
    const int S = m_iVtMapSize;
    sqpass::SavedView view;
    sqpass::SaveView(view);
    sqpass::CAttribScope attribs(kEncodeAttribBits);
    sqpass::SetMapWriteState();

    // Deformation sub-pass: one unit per texel, origin at the first texel.
    // Only a linked program may write the map: without one the fixed-function
    // pipeline would store the callback's colours as positions, so the map
    // keeps what it holds.
    if (sqpass::IsLinked(m_hPreDeform))
    {
        glViewport(0, 0, S, S);
        sqpass::LoadPixelOrtho(S, S);
        // The position map is the colour target of both paths: a draw needs
        // a complete framebuffer, rasterised or not.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_uFramebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_uPositionMap, 0);
        glDrawBuffers(1, m_pManager->m_eDrawBuffers);
        sqdeform::SAVEDUNITS units;
        sqdeform::BindTextures(*this, units);
        if (sqpass::UsesPositionStore(*this))
            sqpass::DrawIntoPositionStore(*this);
        else
        {
            glUseProgramObjectARB(m_hPreDeform);
            glUniform1iARB(m_iPreDeformVtMapSize, S);
            sqdeform::ApplyParameters(*this, m_hPreDeform);
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            if (m_pfnEncode != nullptr)
                m_pfnEncode(this, m_iUserWord);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
        sqdeform::RestoreTextures(units);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }

    // Derived attributes of the deformed mesh, by the outputs chosen.
    const bool* pbOut = m_pManager->m_bOutputs;
    const bool bTensors = pbOut[OUT_TENSOR2] || pbOut[OUT_TENSOR3] || pbOut[OUT_CURVATURE];
    if (pbOut[OUT_TANGENTS])
    {
        FaceTBNPass();
        VertexTBNPass();
    }
    else if (pbOut[OUT_NORMAL] || bTensors)
    {
        FaceNormalPass();
        VertexNormalPass();
    }
    if (bTensors)
        Tensor2Pass();
    if (pbOut[OUT_TENSOR3])
        Tensor3Pass();

    glUseProgramObjectARB(0);
    attribs.Pop();
    sqpass::RestoreView(view);
    return 0;
}
