// Who brings an object's stale stored positions up to date, and which
// query path an object takes. Internal header.
#ifndef SURFQUERY_QUERYPATHS_H
#define SURFQUERY_QUERYPATHS_H

class CIntManager;
class CIntObj;

namespace sqpass
{
/// Runs Obj's encode pass when Obj is stale: what a reader of the stored
/// positions calls first.
void BringUpToDate(CIntObj& Obj);
/// The modelview Obj's deformation sees in every pass (column-major, into
/// pfMatrix): the one given to SetModelViewMatrix, else the current one.
void DeformModelView(const CIntObj& Obj, float* pfMatrix);
/// For a pre-deformation that reads a built-in modelview: marks Obj stale
/// when the modelview DeformModelView gives now is not the one its last
/// encode pass ran under (m_fEncodeModelView). No GL call for any other.
void NoteModelView(CIntObj& Obj);
/// True when the next query draws Obj through its single-pass group
/// programs and skips its encode pass: single-pass deformation on, the
/// pre-deformation enabled with its program built, no derived output and
/// no custom callback drawing into OUT_CUSTOM, and a single-pass program in
/// every group of the current plan.
bool UsesSinglePass(const CIntObj& Obj);
/// True when the next query draws Obj's groups that read derived maps
/// through their corner-mix programs (m_hCorner): built, no user clip plane
/// enabled (bNoClip), and a region of few pixels against Obj's vertex count,
/// where mixing the corners per fragment costs less than fetching the maps
/// per vertex.
bool UsesCornerMix(const CIntObj& Obj, bool bNoClip);
} // namespace sqpass

#endif
