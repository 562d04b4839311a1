// The program generator's set of one object's programs, built apart from
// the object and published into its slots in one step. Internal header.
#ifndef SURFQUERY_PROGRAMGENERATOR_H
#define SURFQUERY_PROGRAMGENERATOR_H

#include "layout/LayoutPlan.h"
#include "programs/ProgramOwner.h"

#include <algorithm>
#include <memory>
#include <vector>

class CIntManager;
class CIntObj;

namespace sqprog
{
/// Every program of one object with its uniform locations (-1 where the
/// program lacks the uniform or was not built).
struct PROGRAMSET
{
    CProgram PreDeform;                              ///< built when the object holds a pre-deformation source
    CProgram PreDeformStore;                         ///< its vertex-stage store variant, where the driver has one
    CProgram Groups[sqlayout::kMaxGroups];           ///< one per target group, slot = group number
    CProgram SinglePass[sqlayout::kMaxGroups];       ///< the single-pass group programs, when asked for and they built
    CProgram NoClip[sqlayout::kMaxGroups];           ///< the group programs without the clip vertex, where they built
    CProgram SinglePassNoClip[sqlayout::kMaxGroups]; ///< the single-pass programs without it
    CProgram Corner[sqlayout::kMaxGroups];           ///< the corner-mix programs without the clip vertex
    CProgram Render;
    int iPreDeformVtMapSize = -1;
    int iPreDeformStoreVtMapSize = -1;
    int iPreDeformStoreImage = -1;
    int iGroupVtMapSize[sqlayout::kMaxGroups];
    int iSinglePassVtMapSize[sqlayout::kMaxGroups];
    int iNoClipVtMapSize[sqlayout::kMaxGroups];
    int iSinglePassNoClipVtMapSize[sqlayout::kMaxGroups];
    int iCornerVtMapSize[sqlayout::kMaxGroups];
    int iRenderVtMapSize = -1;
    /// The pre-deformation sources the programs were built from (see
    /// CIntObj::m_szPreVSDeform, m_szPreVSDeformStore), or null.
    std::unique_ptr<char[]> PreVSDeformSource;
    std::unique_ptr<char[]> PreVSDeformStoreSource;

    PROGRAMSET()
    {
        for (int* p :
             {iGroupVtMapSize, iSinglePassVtMapSize, iNoClipVtMapSize, iSinglePassNoClipVtMapSize, iCornerVtMapSize})
            std::fill(p, p + sqlayout::kMaxGroups, -1);
    }
};

/// Generates and builds every program of Obj for the layout plan (one group
/// program per group of the plan) and the manager's current bindings into
/// set, leaving Obj's programs as they are. Obj.m_szBuildLog is cleared
/// first and says why on failure. Returns 0; -1 a program did not
/// build, a template could not be read, the colour attachments cannot hold
/// the layout or an allocation failed; -2 no attribute on the index slot.
int GenerateProgramSet(CIntObj& Obj, const sqlayout::LAYOUTPLAN& plan, PROGRAMSET& set);

/// One program set per registered object of man, in list order, for the
/// plan and the manager's current bindings and texts. Objects are left
/// with no set built while the manager has no bindings yet (their programs
/// are built by SetInputBindings). Returns 0; else the result of the first
/// object that failed (see GenerateProgramSet), with *ppFailed that object
/// when ppFailed is not null, or -1 when sets cannot be allocated.
int GenerateProgramSets(CIntManager& man, const sqlayout::LAYOUTPLAN& plan, std::vector<PROGRAMSET>& sets,
                        CIntObj** ppFailed = nullptr);
/// Publishes sets[i] into the i-th registered object of man.
void PublishProgramSets(std::vector<PROGRAMSET>& sets, CIntManager& man);

/// Puts every program of set into Obj's slots with its locations; the
/// programs the slots held are deleted, slots set has no program for are
/// emptied; the pre-deformation sources of set replace Obj's. set is empty
/// afterwards.
void PublishProgramSet(PROGRAMSET& set, CIntObj& Obj);

/// Completes target group g (see CIntObj::FlushTargetGroup) and builds its
/// program into program, its g_iVtMapSize location into iLocation.
/// bHit: the group's texts hold the hit search (the group reports OUT_HIT,
/// or bCorner), whose samplers are pointed at their units. bCorner: the
/// fragment stage reads the derived attributes pbFetch asks for from the
/// drawn triangle's corners (cornermix.glsl) and the vertex stage fetches
/// none; the caller's output lines then do not open with the hit search's
/// line, which the corner lines hold.
bool FlushGroup(CIntObj& Obj, int g, int t, int c, char** pszGroupVS, char** pszGroupFS, const char* szOutLines,
                const bool* pbFetch, bool bLast, CProgram& program, int& iLocation, bool bHit = false,
                bool bCorner = false);
} // namespace sqprog

#endif
