// Staleness of an object's stored positions: which library calls make the
// position map and the derived maps lag, who brings them up to date, and
// when a query may skip the encode pass (single pass, encode cache).
#include "passes/QueryPaths.h"
#include "gl/CurrentContext.h"
#include "layout/LayoutPlan.h"
#include "maps/Staleness.h"
#include "programs/GeometryPrograms.h"
#include "programs/ProgramOwner.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstring>

namespace sqpass
{
void BringUpToDate(CIntObj& Obj)
{
    NoteModelView(Obj);
    if (Obj.m_bDeformStale)
        Obj.EncodePass();
}

void DeformModelView(const CIntObj& Obj, float* pfMatrix)
{
    if (Obj.m_bModelView)
        std::memcpy(pfMatrix, Obj.m_fModelView, sizeof(Obj.m_fModelView));
    else
        glGetFloatv(GL_MODELVIEW_MATRIX, pfMatrix);
}

void NoteModelView(CIntObj& Obj)
{
    if (Obj.m_bDeformStale || !Obj.m_bPreVSDeform || !sqmaps::ReadsModelView(Obj))
        return;
    float fNow[16];
    DeformModelView(Obj, fNow);
    if (std::memcmp(fNow, Obj.m_fEncodeModelView, sizeof(fNow)) != 0)
        sqmaps::MarkStale(Obj);
}

bool UsesSinglePass(const CIntObj& Obj)
{
    const CIntManager& Man = *Obj.m_pManager;
    // An object without a pre-deformation takes the identity; one whose
    // pre-deformation is switched off or did not build draws from the map.
    const bool bText = Obj.m_szPreVSDeformText != nullptr;
    if (!Obj.m_bSinglePassDeform || (bText && (!Obj.m_bPreVSDeform || Obj.m_hPreDeform == 0)) ||
        !sqmaps::SinglePassOutputs(Man))
        return false;
    // The custom callback draws with the maps bound: it may read them.
    if (Obj.m_pfnCustom != nullptr && Man.m_bOutputs[OUT_CUSTOM])
        return false;
    const int iGroups = Man.m_iNumGroups;
    for (int g = 0; g < iGroups; ++g)
        if (Obj.m_hSinglePass[g] == 0)
            return false;
    return iGroups > 0;
}
// Vertices per region pixel from which the corner mix is the cheaper path:
// per region fragment it runs the hit search and reads every map three
// times, against one read per map and vertex. Measured on llvmpipe with a
// 10^5-vertex mesh (bench_query), the two cost the same near a 16 x 16
// region (about 400 vertices a pixel); the margin keeps the corner mix to
// regions where it is clearly faster.
constexpr long kVerticesPerCornerPixel = 512;

bool UsesCornerMix(const CIntObj& Obj, bool bNoClip)
{
    const CIntManager& Man = *Obj.m_pManager;
    bool bBuilt = false;
    for (int g = 0; g < Man.m_iNumGroups; ++g)
        bBuilt = bBuilt || Obj.m_hCorner[g] != 0;
    if (!bNoClip || !bBuilt)
        return false;
    const long iPixels = static_cast<long>(Man.m_iX1 - Man.m_iX0 + 1) * (Man.m_iY1 - Man.m_iY0 + 1);
    return iPixels * kVerticesPerCornerPixel <= Obj.m_iNumVertices;
}
} // namespace sqpass

int CIntObj::UpdateDeformation()
{
    if (m_pManager == nullptr)
        return -3;
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("UpdateDeformation");
    if (!m_pManager->m_bReady)
        return m_pManager->FailNotReady(-3, "UpdateDeformation");
    if (sqlayout::NeedsGeometryPrograms(sqlayout::CurrentPlan(*m_pManager)) &&
        !sqpass::GeometryProgramsLoaded(*m_pManager))
        return m_pManager->Fail(-5, "UpdateDeformation",
                                "a derived kind is chosen and the geometry programs are not all loaded",
                                "call LoadGeometryPrograms (see m_szGeometryLog if it fails)");
    EncodePass();
    return 0;
}

void CIntObj::EnableSinglePassDeform(bool bEnable)
{
    if (bEnable == m_bSinglePassDeform)
        return;
    m_bSinglePassDeform = bEnable;
    // Without a current context only the switch changes: a switched-off
    // object never draws through its single-pass programs, and the next
    // build replaces them (or builds them, switched on).
    if (!sqgl::ContextIsCurrent())
        return;
    if (!bEnable)
    {
        for (GLhandleARB& h : m_hSinglePass)
            sqprog::DeleteProgram(h);
        for (GLhandleARB& h : m_hSinglePassNoClip)
            sqprog::DeleteProgram(h);
        return;
    }
    // The single-pass programs come with the next build of the others;
    // build now when the object has programs to go with them.
    if (m_hGroups[0] != 0)
        BuildPrograms();
}

void CIntObj::EnableEncodeCache(bool bEnable)
{
    m_bEncodeCache = bEnable;
}
