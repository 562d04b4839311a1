// Encode pass: the pre-deformed positions of an object into its position
// map (stored from the vertex stage where the driver can, else one point per
// vertex), or the application's positions back into it once the deformation
// is off, then the derived-attribute sub-passes.
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "maps/ObjectMaps.h"
#include "passes/DerivedPasses.h"
#include "passes/EncodeStore.h"
#include "passes/QueryPaths.h"
#include "programs/DeformParameters.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

namespace
{
// Puts the application's positions back into the texels of the position map
// that the deformation writes (texels 0 .. n - 1; w becomes 1 again, as at
// the upload), straight from the object's array: whole rows, then the
// partial last row. No allocation. Runs inside the pass's backup, which
// keeps unit 0 and the unpack state.
void RestorePositions(const CIntObj& Obj)
{
    const int S = Obj.m_iVtMapSize, n = Obj.m_iNumVertices;
    if (Obj.m_pPositions == nullptr || Obj.m_uPositionMap == 0 || n <= 0)
        return;
    sqmaps::SetUpUpload();
    glBindTexture(GL_TEXTURE_2D, Obj.m_uPositionMap);
    const int iRows = n / S, iRest = n % S;
    if (iRows > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, S, iRows, GL_RGB, GL_FLOAT, Obj.m_pPositions);
    if (iRest > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, iRows, iRest, 1, GL_RGB, GL_FLOAT, Obj.m_pPositions + 3LL * iRows * S);
}
} // namespace

int CIntObj::EncodePass()
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("EncodePass");
    // Without a deformation to run, the pass has work only once after one
    // was switched off: the application's positions go back into the map
    // and the derived maps are recomputed from them.
    // An object that is not deformed derives its maps once, from the
    // application's positions, as the identity deformation would.
    const bool bDeform = m_bPreVSDeform && m_hPreDeform != 0;
    // Whatever runs below, the maps are current afterwards.
    const bool bStale = m_bDeformStale;
    m_bDeformStale = false;
    if (!m_bPreVSDeform && !m_bPositionsDeformed && !bStale)
        return 0;
    const int S = m_iVtMapSize;
    // Derived attributes of the mesh the map will hold, by the outputs
    // chosen; they need the topology maps (none while the triangles do not
    // fit the vertices, or after a failed topology build). Without them the
    // pass binds maps on unit 0 only.
    const bool* pbOut = m_pManager->m_bOutputs;
    const bool bTensors = pbOut[OUT_TENSOR2] || pbOut[OUT_TENSOR3] || pbOut[OUT_CURVATURE];
    const bool bTopology = m_uFaceIndexMap != 0 && m_uAdjOffsetMap != 0;
    const bool bDerived = bTopology && (pbOut[OUT_TANGENTS] || pbOut[OUT_NORMAL] || bTensors);
    const int iUnits = bDerived ? sqpass::kDerivedUnits : 1;
    const unsigned uSkip = (bDeform && sqpass::UsesPositionStore(*this) ? 0u : sqgl::KEEP_IMAGE_UNIT0) |
                           (!bDeform && m_bPositionsDeformed ? 0u : sqgl::KEEP_PIXEL_STORE);
    sqgl::CStateBlock backup(sqpass::EncodeBackup(iUnits, uSkip));
    backup.KeepUnits(sqdeform::kFirstTextureUnit, sqdeform::TextureCount(*this));
    sqpass::SetUpEncode(iUnits);

    // Deformation sub-pass: one unit per texel, origin at the first texel.
    // Without a program (none built) the fixed-function pipeline would store
    // the callback's colours as positions. A slot holds a program only once
    // it linked.
    if (bDeform)
    {
        // The deformation sees the modelview the query and display passes
        // give it; only the projection places the texels.
        sqpass::DeformModelView(*this, m_fEncodeModelView);
        glViewport(0, 0, S, S);
        sqgl::LoadPixelOrtho(S, S);
        glLoadMatrixf(m_fEncodeModelView);
        // The position map is the colour target of both paths: a draw needs
        // a complete framebuffer, rasterised or not.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_uFramebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_uPositionMap, 0);
        glDrawBuffers(1, m_pManager->m_eDrawBuffers);
        sqdeform::BindTextures(*this);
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
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        m_bPositionsDeformed = true;
    }
    else if (m_bPositionsDeformed)
    {
        RestorePositions(*this);
        m_bPositionsDeformed = false;
    }

    // Derived attributes of the mesh the map now holds, by the outputs
    // chosen.
    if (bTopology)
        sqpass::Derived(*this);
    return 0;
}
